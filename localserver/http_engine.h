#pragma once

#include <any>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct MHD_Connection;

// One request as the engine hands it over.
struct HttpRequest {
    std::string method;
    std::string target;         // the path as sent, still percent-encoded; no query
    // Who sends it: the socket's peer, or behind the trusted proxy the address
    // that proxy names last in X-Forwarded-For.
    std::string remoteAddress;
    std::string peerAddress;    // as the socket saw it
    std::string body;           // empty until the whole body is in
    std::any caller;            // what admit() learnt about who asks, for serve()
    std::any pending;           // what admit() left for defer()

    // A request header ("" when absent); names match without regard to case.
    std::string header(const char* name) const;

    MHD_Connection* connection = nullptr;
};

struct HttpResponse {
    int status = 200;
    std::string contentType;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

enum class Admission {
    Accept,  // the request goes on: its body is read, then serve()
    Answer,  // `res` is the answer; the body is never read
    Defer    // decided elsewhere: the engine holds the connection and calls defer()
};

// The application side of the engine. Called on the engine's threads, several at once.
class HttpHandler {
public:
    virtual ~HttpHandler() = default;
    // Called once the headers are in and before any body byte is read.
    virtual Admission admit(HttpRequest& req, HttpResponse& res) = 0;
    // After Defer: the connection is set aside (no thread waits for it) until
    // `resume` is called, exactly once and from any thread, with whether the
    // request goes on; when it does not, `res` holds the answer by then.
    virtual void defer(HttpRequest& req, HttpResponse& res, std::function<void(bool accepted)> resume) = 0;
    // Called with the whole body.
    virtual void serve(HttpRequest& req, HttpResponse& res) = 0;
    // The answer to a request that the engine refuses itself (413, 500).
    virtual void refuse(int status, HttpResponse& res) = 0;
    // Once per request that reached admit(), when its answer has gone out or the
    // connection broke. `status` is that of the answer.
    virtual void completed(const HttpRequest& req, int status, std::chrono::microseconds duration) = 0;
};

struct HttpEngineOptions {
    std::string listenAddress = "127.0.0.1";
    int port = 0;  // 0: a free port chosen by the system
    std::size_t maxBodyBytes = 1024 * 1024;
    // Everything a connection holds while its headers come in: headers beyond
    // it are refused with 431, so a flood of header lines costs no more.
    std::size_t connectionMemory = 64 * 1024;
    unsigned connectionTimeoutSeconds = 30;  // a connection silent this long is closed
    unsigned maxConnections = 1000;
    unsigned maxConnectionsPerAddress = 100;
    unsigned threads = 4;  // each one polls its own share of the connections
    // PEM texts; both set: HTTPS only, TLS 1.2 and 1.3.
    std::string tlsCertificatePem;
    std::string tlsKeyPem;
    // A request's headers must be whole within this time of the connection's
    // opening or of the end of its previous request; else it is closed. This
    // also ends idle keep-alive connections.
    unsigned headerTimeoutSeconds = 10;
    // Connections that have not yet carried a request admitted with Accept:
    // past these numbers a new one closes the oldest of them that is still
    // waiting for its headers, so slow or idle strangers cannot keep others out.
    unsigned maxUnauthenticated = 500;
    unsigned maxUnauthenticatedPerAddress = 32;
    // The reverse proxy whose X-Forwarded-For is believed ("": none).
    std::string trustedProxy;
};

// Whether every address `host` names is a loopback one (127.0.0.0/8, ::1).
bool IsLoopbackAddress(const std::string& host);

// An HTTP/1.1 server whose connections wait on events, not on threads: a
// stalled or slow client holds a little memory and no thread.
class HttpEngine {
public:
    HttpEngine(HttpEngineOptions options, HttpHandler& handler);
    ~HttpEngine();  // stops
    HttpEngine(const HttpEngine&) = delete;
    HttpEngine& operator=(const HttpEngine&) = delete;

    // Binds and serves. Raises std::runtime_error when the address cannot be used.
    void start();
    // Finishes the requests under way and closes every connection. Safe to call twice.
    void stop();
    int port() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
