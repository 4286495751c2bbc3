#include "http_engine.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;

// What the engine keeps of one request between the calls MHD makes for it.
struct Exchange {
    HttpRequest req;
    HttpResponse res;
    Clock::time_point start = Clock::now();
    bool answered = false;
    bool draining = false;  // refused already; the body is read and dropped
    enum class Phase { Admitting, Deferred, Resumed, Going } phase = Phase::Admitting;
    bool accepted = false;  // set before a deferred request is resumed
};

// What the engine knows of one open connection, for the header deadline and
// the share of connections strangers may hold.
struct Tracked {
    int fd = -1;
    std::string peer;
    Clock::time_point since = Clock::now();  // opened, or its previous request ended
    bool awaitingHeaders = true;
    bool authenticated = false;
    bool closing = false;  // shut down by the engine; MHD will notice and close it
};

// The canonical text of an address, or "" when it is none.
std::string canonicalAddress(const std::string& text) {
    unsigned char buf[sizeof(in6_addr)];
    char out[INET6_ADDRSTRLEN] = "";
    if (inet_pton(AF_INET, text.c_str(), buf) == 1) return inet_ntop(AF_INET, buf, out, sizeof out) ? out : "";
    if (inet_pton(AF_INET6, text.c_str(), buf) == 1) return inet_ntop(AF_INET6, buf, out, sizeof out) ? out : "";
    return {};
}

// The address a proxy appended last to X-Forwarded-For: the one it saw itself.
// Earlier entries are whatever the client wrote.
std::string lastForwarded(const char* header) {
    if (!header) return {};
    std::string_view all(header);
    auto comma = all.rfind(',');
    std::string_view last = comma == std::string_view::npos ? all : all.substr(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    return canonicalAddress(std::string(last));
}

// How much of a body declared too large is still read, so the client sees the answer.
constexpr unsigned long long kDrainBytes = 8 * 1024 * 1024;

std::string addressText(const sockaddr* a) {
    char text[INET6_ADDRSTRLEN] = "";
    if (a && a->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a)->sin_addr, text, sizeof text);
    else if (a && a->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a)->sin6_addr, text, sizeof text);
    return text;
}

// The path must reach routing as sent: a %2F inside a segment stays there.
size_t keepEscapes(void*, MHD_Connection*, char* s) { return std::strlen(s); }

}  // namespace

std::string HttpRequest::header(const char* name) const {
    const char* v = connection ? MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name) : nullptr;
    return v ? v : "";
}

struct HttpEngine::Impl {
    Impl(HttpEngineOptions o, HttpHandler& h) : opt(std::move(o)), handler(h) {}

    HttpEngineOptions opt;
    HttpHandler& handler;
    MHD_Daemon* daemon = nullptr;
    int port = 0;
    std::string trustedProxy;  // canonical

    std::mutex connMutex;
    std::condition_variable connWake;
    bool watching = false;
    std::unordered_map<MHD_Connection*, Tracked> connections;
    std::thread watchdog;

    // Under connMutex. Once shut down, MHD sees the end of the stream and closes
    // the connection; its close notice waits for the mutex, so the descriptor
    // is still this connection's here.
    static void cut(Tracked& t) {
        if (t.closing) return;
        t.closing = true;
        ::shutdown(t.fd, SHUT_RDWR);
    }

    void onConnectionOpened(MHD_Connection* connection) {
        const MHD_ConnectionInfo* fdInfo = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        const MHD_ConnectionInfo* addrInfo = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        Tracked t;
        t.fd = fdInfo ? fdInfo->connect_fd : -1;
        t.peer = addressText(addrInfo ? addrInfo->client_addr : nullptr);
        std::lock_guard lock(connMutex);
        // Strangers waiting for their headers, oldest first, are the ones to go.
        auto evictOldest = [&](const std::string* peer) -> bool {
            Tracked* oldest = nullptr;
            for (auto& [c, u] : connections)
                if (!u.authenticated && u.awaitingHeaders && !u.closing && (!peer || u.peer == *peer) &&
                    (!oldest || u.since < oldest->since))
                    oldest = &u;
            if (oldest) cut(*oldest);
            return oldest != nullptr;
        };
        unsigned strangers = 1, fromPeer = 1;
        for (const auto& [c, u] : connections) {
            if (u.authenticated || u.closing) continue;
            ++strangers;
            if (u.peer == t.peer) ++fromPeer;
        }
        // Behind the trusted proxy every client shares its address; the total bounds it.
        if (t.peer != trustedProxy && fromPeer > opt.maxUnauthenticatedPerAddress && evictOldest(&t.peer))
            --strangers;
        if (strangers > opt.maxUnauthenticated) evictOldest(nullptr);
        connections[connection] = std::move(t);
    }

    void onConnectionClosed(MHD_Connection* connection) {
        std::lock_guard lock(connMutex);
        connections.erase(connection);
    }

    template <class F>
    void withTracked(MHD_Connection* connection, F f) {
        std::lock_guard lock(connMutex);
        auto it = connections.find(connection);
        if (it != connections.end()) f(it->second);
    }

    void watch() {
        std::unique_lock lock(connMutex);
        while (watching) {
            connWake.wait_for(lock, std::chrono::milliseconds(200));
            const auto limit = Clock::now() - std::chrono::seconds(opt.headerTimeoutSeconds);
            for (auto& [c, t] : connections)
                if (t.awaitingHeaders && t.since < limit) cut(t);
        }
    }

    MHD_Result answer(MHD_Connection* connection, Exchange& x) {
        x.answered = true;
        // The exchange outlives the sending: it is released when the request completes.
        MHD_Response* r =
            MHD_create_response_from_buffer(x.res.body.size(), x.res.body.data(), MHD_RESPMEM_PERSISTENT);
        if (!r) return MHD_NO;
        if (!x.res.contentType.empty()) MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, x.res.contentType.c_str());
        for (const auto& [name, value] : x.res.headers) MHD_add_response_header(r, name.c_str(), value.c_str());
        MHD_Result ok = MHD_queue_response(connection, static_cast<unsigned>(x.res.status), r);
        MHD_destroy_response(r);
        return ok;
    }

    void refuse(Exchange& x, int status) {
        x.res = HttpResponse{};
        handler.refuse(status, x.res);
    }

    MHD_Result onRequest(MHD_Connection* connection, const char* url, const char* method, const char* upload,
                         size_t* uploadSize, void** context) {
        auto* x = static_cast<Exchange*>(*context);
        if (!x) return onHeaders(connection, url, method, context);
        if (x->phase == Exchange::Phase::Resumed) {
            x->phase = Exchange::Phase::Going;
            if (!x->accepted) return answer(connection, *x);
            return afterAdmission(connection, *x);
        }
        if (x->answered) {
            *uploadSize = 0;
            return MHD_YES;
        }
        if (*uploadSize != 0) {
            const size_t n = *uploadSize;
            *uploadSize = 0;
            if (x->draining) return MHD_YES;
            if (n > opt.maxBodyBytes - x->req.body.size()) {
                // Only a body of unknown length gets here: answered at once, and the
                // connection closed, since the rest of it will never be read.
                x->req.body.clear();
                x->req.body.shrink_to_fit();
                refuse(*x, 413);
                return answerAndClose(connection, *x);
            }
            x->req.body.append(upload, n);
            return MHD_YES;
        }
        if (!x->draining) {
            try {
                handler.serve(x->req, x->res);
            } catch (...) {
                refuse(*x, 500);
            }
        }
        return answer(connection, *x);
    }

    // Headers complete, no body byte read yet.
    MHD_Result onHeaders(MHD_Connection* connection, const char* url, const char* method, void** context) {
        auto* x = new Exchange;
        *context = x;
        x->req.connection = connection;
        x->req.method = method;
        x->req.target = url;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        x->req.peerAddress = addressText(info ? info->client_addr : nullptr);
        x->req.remoteAddress = x->req.peerAddress;
        if (!trustedProxy.empty() && x->req.peerAddress == trustedProxy) {
            std::string forwarded =
                lastForwarded(MHD_lookup_connection_value(connection, MHD_HEADER_KIND, "X-Forwarded-For"));
            if (!forwarded.empty()) x->req.remoteAddress = forwarded;
        }
        withTracked(connection, [](Tracked& t) { t.awaitingHeaders = false; });
        Admission admission;
        try {
            admission = handler.admit(x->req, x->res);
        } catch (...) {
            refuse(*x, 500);
            return answer(connection, *x);
        }
        if (admission == Admission::Answer) return answer(connection, *x);
        if (admission == Admission::Defer) return suspend(connection, *x);
        return afterAdmission(connection, *x);
    }

    // Nothing of the connection is read or written until the handler resumes it;
    // MHD then calls again for this request, which goes on from the decision.
    MHD_Result suspend(MHD_Connection* connection, Exchange& x) {
        x.phase = Exchange::Phase::Deferred;
        MHD_suspend_connection(connection);
        auto resume = [this, connection, &x](bool accepted) {
            x.accepted = accepted;
            x.phase = Exchange::Phase::Resumed;
            if (accepted) withTracked(connection, [](Tracked& t) { t.authenticated = true; });
            MHD_resume_connection(connection);
        };
        try {
            handler.defer(x.req, x.res, resume);
        } catch (...) {
            refuse(x, 500);
            resume(false);
        }
        return MHD_YES;
    }

    MHD_Result afterAdmission(MHD_Connection* connection, Exchange& xr) {
        Exchange* x = &xr;
        x->phase = Exchange::Phase::Going;
        withTracked(connection, [](Tracked& t) { t.authenticated = true; });
        const char* length = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
        if (!length) return MHD_YES;
        errno = 0;
        unsigned long long declared = std::strtoull(length, nullptr, 10);
        if (errno != ERANGE && declared <= opt.maxBodyBytes) return MHD_YES;
        refuse(*x, 413);
        // A client that writes its whole body before it reads would never see an
        // answer sent now, so a body of modest size is read and dropped first.
        // Nothing of it is kept; larger ones, or a client waiting to be told to
        // go on, are answered at once.
        const bool waitsToSend = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_EXPECT);
        if (errno == ERANGE || declared > kDrainBytes || waitsToSend) return answer(connection, *x);
        x->draining = true;
        return MHD_YES;
    }

    // For an answer due while the request body still comes in, which MHD cannot
    // queue then: written straight to the socket, whose write side is then shut.
    // Nothing else can be under way on it: the answers of earlier requests have
    // gone out whole before this request's body is read.
    MHD_Result answerAndClose(MHD_Connection* connection, Exchange& x) {
        x.answered = true;
        // Under TLS the socket carries records, not text: the connection is just closed.
        if (!opt.tlsCertificatePem.empty()) return MHD_NO;
        const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
        if (!info) return MHD_NO;
        const char* reason = MHD_get_reason_phrase_for(static_cast<unsigned>(x.res.status));
        std::string head = "HTTP/1.1 " + std::to_string(x.res.status) + " " + (reason ? reason : "") +
                           "\r\nConnection: close\r\n";
        if (!x.res.contentType.empty()) head += "Content-Type: " + x.res.contentType + "\r\n";
        for (const auto& [name, value] : x.res.headers) head += name + ": " + value + "\r\n";
        head += "Content-Length: " + std::to_string(x.res.body.size()) + "\r\n\r\n";
        const std::string all = head + x.res.body;
        // A few hundred bytes on a connection with nothing else to send: the
        // socket buffer takes them whole.
        (void)::send(info->connect_fd, all.data(), all.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        ::shutdown(info->connect_fd, SHUT_WR);
        return MHD_NO;
    }

    void onCompleted(MHD_Connection* connection, void** context) {
        withTracked(connection, [](Tracked& t) {
            t.awaitingHeaders = true;
            t.since = Clock::now();
        });
        auto* x = static_cast<Exchange*>(*context);
        if (!x) return;
        *context = nullptr;
        x->req.connection = nullptr;
        try {
            handler.completed(x->req, x->answered ? x->res.status : 0,
                              std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - x->start));
        } catch (...) {
        }
        delete x;
    }

    static MHD_Result accessCallback(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                     const char*, const char* upload, size_t* uploadSize, void** context) {
        return static_cast<Impl*>(cls)->onRequest(connection, url, method, upload, uploadSize, context);
    }

    static void completedCallback(void* cls, MHD_Connection* connection, void** context,
                                  MHD_RequestTerminationCode) {
        static_cast<Impl*>(cls)->onCompleted(connection, context);
    }

    static void connectionCallback(void* cls, MHD_Connection* connection, void**,
                                   MHD_ConnectionNotificationCode code) {
        auto* self = static_cast<Impl*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED)
            self->onConnectionOpened(connection);
        else
            self->onConnectionClosed(connection);
    }
};

bool IsLoopbackAddress(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), "0", &hints, &found) != 0 || !found) return false;
    bool loopback = true;
    for (const addrinfo* a = found; a; a = a->ai_next) {
        if (a->ai_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            loopback = loopback && (ntohl(in->sin_addr.s_addr) >> 24) == 127;
        } else if (a->ai_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            loopback = loopback && IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr);
        } else {
            loopback = false;
        }
    }
    freeaddrinfo(found);
    return loopback;
}

HttpEngine::HttpEngine(HttpEngineOptions options, HttpHandler& handler)
    : d(std::make_unique<Impl>(std::move(options), handler)) {}

HttpEngine::~HttpEngine() { stop(); }

void HttpEngine::start() {
    if (d->daemon) return;
    const std::string& host = d->opt.listenAddress;
    std::string where = "cannot listen on " + host;
    if (d->opt.port != 0) where += " port " + std::to_string(d->opt.port);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(d->opt.port).c_str(), &hints, &found) != 0 || !found)
        throw std::runtime_error(where);
    sockaddr_storage address{};
    std::memcpy(&address, found->ai_addr, found->ai_addrlen);
    freeaddrinfo(found);

    if (!d->opt.trustedProxy.empty()) {
        d->trustedProxy = canonicalAddress(d->opt.trustedProxy);
        if (d->trustedProxy.empty()) throw std::runtime_error("not an address: " + d->opt.trustedProxy);
    }

    unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_AUTO | MHD_USE_TURBO | MHD_ALLOW_SUSPEND_RESUME;
    if (address.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
    const bool tls = !d->opt.tlsCertificatePem.empty() || !d->opt.tlsKeyPem.empty();
    if (tls) {
        if (d->opt.tlsCertificatePem.empty() || d->opt.tlsKeyPem.empty())
            throw std::runtime_error("TLS needs both a certificate and its key");
        if (MHD_is_feature_supported(MHD_FEATURE_TLS) != MHD_YES)
            throw std::runtime_error("this libmicrohttpd was built without TLS");
        flags |= MHD_USE_TLS;
    }
    // Options that only TLS takes go last, ahead of an early end when there is none.
    const char* const priorities = "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2";
    d->daemon = MHD_start_daemon(
        flags, static_cast<uint16_t>(d->opt.port), nullptr, nullptr, &Impl::accessCallback, d.get(),
        MHD_OPTION_SOCK_ADDR, reinterpret_cast<sockaddr*>(&address),
        MHD_OPTION_THREAD_POOL_SIZE, d->opt.threads,
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, d->opt.connectionMemory,
        MHD_OPTION_CONNECTION_TIMEOUT, d->opt.connectionTimeoutSeconds,
        MHD_OPTION_CONNECTION_LIMIT, d->opt.maxConnections,
        // Behind the trusted proxy every client has its address: the total bounds it instead.
        MHD_OPTION_PER_IP_CONNECTION_LIMIT, d->trustedProxy.empty() ? d->opt.maxConnectionsPerAddress : 0u,
        MHD_OPTION_UNESCAPE_CALLBACK, &keepEscapes, nullptr,
        MHD_OPTION_NOTIFY_COMPLETED, &Impl::completedCallback, d.get(),
        MHD_OPTION_NOTIFY_CONNECTION, &Impl::connectionCallback, d.get(),
        tls ? MHD_OPTION_HTTPS_MEM_CERT : MHD_OPTION_END, d->opt.tlsCertificatePem.c_str(),
        MHD_OPTION_HTTPS_MEM_KEY, d->opt.tlsKeyPem.c_str(),
        MHD_OPTION_HTTPS_PRIORITIES, priorities,
        MHD_OPTION_END);
    if (!d->daemon) throw std::runtime_error(tls ? where + " with this certificate and key" : where);
    {
        std::lock_guard lock(d->connMutex);
        d->watching = true;
    }
    d->watchdog = std::thread([this] { d->watch(); });
    const MHD_DaemonInfo* info = MHD_get_daemon_info(d->daemon, MHD_DAEMON_INFO_BIND_PORT);
    d->port = info ? info->port : d->opt.port;
}

void HttpEngine::stop() {
    if (!d->daemon) return;
    {
        std::lock_guard lock(d->connMutex);
        d->watching = false;
    }
    d->connWake.notify_all();
    if (d->watchdog.joinable()) d->watchdog.join();
    MHD_stop_daemon(d->daemon);
    d->daemon = nullptr;
}

int HttpEngine::port() const { return d->port; }
