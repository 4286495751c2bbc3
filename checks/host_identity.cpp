#include "checks/internal.h"
#include "checks/host_identity.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

namespace checks_internal {

int SystemHostName(char* buf, std::size_t size) { return ::gethostname(buf, size); }

bool SystemResolveIPv4(const char* host, std::vector<Ipv4>& addresses) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address, not one per socket type
    addrinfo* list = nullptr;
    if (::getaddrinfo(host, nullptr, &hints, &list) != 0 || !list)
        return false;
    for (const addrinfo* ai = list; ai; ai = ai->ai_next) {
        if (ai->ai_family != AF_INET || !ai->ai_addr || ai->ai_addrlen < sizeof(sockaddr_in))
            continue;
        const auto* sin = reinterpret_cast<const sockaddr_in*>(ai->ai_addr);
        Ipv4 a{};
        std::memcpy(a.data(), &sin->sin_addr, a.size());  // network order: a[0] is the first part
        addresses.push_back(a);
    }
    ::freeaddrinfo(list);
    return true;
}

QString LocalIPFrom(const HostNameSource& hostName, const Resolver& resolve) {
    try {
        char name[64] = {};
        if (hostName(name, sizeof name) != 0)
            return {};
        name[sizeof name - 1] = '\0';
        std::vector<Ipv4> addresses;
        if (!resolve(name, addresses) || addresses.empty())
            return {};
        // Each address in turn replaces the one before: the last one listed wins.
        const Ipv4& a = addresses.back();
        return QStringLiteral("%1.%2.%3.%4").arg(a[0]).arg(a[1]).arg(a[2]).arg(a[3]);
    } catch (...) {
        return {};
    }
}

QString ComputerNameFrom(const HostNameSource& hostName) {
    try {
        // Read the whole name and refuse it when it is longer than 15 characters:
        // gethostname may cut a long name silently instead of failing.
        char name[256] = {};
        if (hostName(name, sizeof name - 1) != 0)
            return {};
        name[sizeof name - 1] = '\0';
        const QString text = QString::fromLocal8Bit(name);
        if (text.size() > 15)
            return {};
        return text;
    } catch (...) {
        return {};
    }
}

}  // namespace checks_internal

QString GetLocalIP() {
    return checks_internal::LocalIPFrom(checks_internal::SystemHostName, checks_internal::SystemResolveIPv4);
}

QString GetLocalComputerName() { return checks_internal::ComputerNameFrom(checks_internal::SystemHostName); }
