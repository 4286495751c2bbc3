#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>

// A bare TCP connection to the server, for requests no well-behaved client
// would make. Every wait is bounded.
class RawSocket {
public:
    explicit RawSocket(int port) {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        m_connected = m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawSocket() { close(); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;

    bool connected() const { return m_connected; }

    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    // False once the server has stopped taking bytes (closed or reset).
    bool send(std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    // Sends `next()` again and again until the server answers, the connection
    // breaks, or `limit` bytes have gone out. Returns how many bytes were sent.
    template <typename Next>
    size_t sendUntilAnswered(Next next, size_t limit, std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        size_t sent = 0;
        while (sent < limit) {
            pollfd p{m_fd, POLLIN | POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) break;
            if (p.revents & (POLLIN | POLLERR | POLLHUP)) break;
            std::string chunk = next();
            ssize_t n = ::send(m_fd, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno == EAGAIN) continue;
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        return sent;
    }

    // Everything the server sends until it closes or stays silent for `wait`.
    std::string readAll(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        std::string out;
        char buf[4096];
        for (;;) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) break;
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }

    // One whole answer (headers and a Content-Length body), without waiting for a
    // close; whatever came when the server closes or stays silent for `wait`.
    std::string readAnswer(std::chrono::milliseconds wait = std::chrono::seconds(10)) {
        std::string out;
        char buf[4096];
        for (;;) {
            auto end = out.find("\r\n\r\n");
            if (end != std::string::npos) {
                auto at = out.find("Content-Length: ");
                size_t length = at != std::string::npos && at < end ? std::stoul(out.substr(at + 16)) : 0;
                if (out.size() >= end + 4 + length) return out;
            }
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return out;
            ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }

    // True when the server sends something or closes within `wait`.
    bool hasInput(std::chrono::milliseconds wait) {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, static_cast<int>(wait.count())) > 0;
    }

    // True when the server closes the connection within `wait`, having sent nothing.
    bool closedByServer(std::chrono::milliseconds wait) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
        char c;
        return ::recv(m_fd, &c, 1, 0) <= 0;
    }

private:
    int m_fd = -1;
    bool m_connected = false;
};

// The status code of a raw HTTP answer, or 0.
inline int StatusOf(const std::string& answer) {
    if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
    return std::stoi(answer.substr(9, 3));
}
