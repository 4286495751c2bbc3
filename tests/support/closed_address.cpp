/*
 * Gives a loopback HTTP address on a port the system assigned to a socket that is then closed, so
 * nothing listens there.
 */
#include "closed_address.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

QString ClosedAddress() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Because sin_port is left zero, bind picks a free port, which getsockname then reads back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return QStringLiteral("http://127.0.0.1:%1").arg(ntohs(a.sin_port));
}
