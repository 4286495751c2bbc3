#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// A real HTTP server on 127.0.0.1 (port chosen by the system) that answers with
// scripted replies and logs every request, so tests talk through libcurl to it.
struct LoggedRequest {
    std::string method;
    std::string target;  // path and query exactly as received (still percent-encoded)
    std::string version; // "HTTP/1.1"
    // As received; httplib hands them over sorted by name (repeated names in the
    // order received), without the connection details it adds itself.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string header(const std::string& name) const;  // case-insensitive; "" when absent
    bool hasHeader(const std::string& name) const;
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";  // "": an empty Content-Type (httplib adds text/plain otherwise)
    std::vector<std::pair<std::string, std::string>> headers;
    int delayMs = 0;  // wait before answering (for time-out tests); cut short when the server stops
    int dripMs = 0;   // > 0: the body goes out one byte at a time, this long apart (chunked)
    // > 0: instead of `body`, this many filler bytes, chunked (no length) or with a
    // Content-Length declared up front; cut short when the client goes away.
    long long fillerBytes = 0;
    bool declareLength = false;
    // Set: the body is made when the request comes, from every request logged so far
    // (this one last), as a registry answers with what an earlier write stored.
    std::function<std::string(const std::vector<LoggedRequest>& log)> makeBody;
};

class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    int port() const;
    std::string baseUrl() const;  // "http://127.0.0.1:PORT" (what ServerBaseURL holds)

    // Replies for METHOD and the raw target (e.g. "/datasnap/rest/TwsdmCadastro/Sistema/1").
    // Several replies for one key are used in turn, the last one repeats.
    void on(const std::string& method, const std::string& target, ScriptedReply reply);
    // Shorthand for the resources under /datasnap/rest/TwsdmCadastro.
    void onResource(const std::string& method, const std::string& resource, ScriptedReply reply);
    // Reply for anything not scripted (default: 404 with an HTML page).
    void setDefault(ScriptedReply reply);

    std::vector<LoggedRequest> requests() const;
    void clearLog();

    // Wraps a record's JSON the way the server answers a lookup.
    static std::string wrap(const std::string& recordJson);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
