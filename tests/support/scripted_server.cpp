#include "scripted_server.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <stdexcept>
#include <thread>

namespace {

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// httplib adds these to the request's headers itself; they never came over the wire.
bool isAddedByHttplib(const std::string& name) {
    return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

ScriptedReply defaultNotFound() {
    ScriptedReply r;
    r.status = 404;
    r.contentType = "text/html; charset=UTF-8";
    r.body = "<html><head><title>404 Not Found</title></head><body><h1>Not Found</h1></body></html>";
    return r;
}

}  // namespace

std::string LoggedRequest::header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (equalsNoCase(k, name)) return v;
    return {};
}

bool LoggedRequest::hasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& h) { return equalsNoCase(h.first, name); });
}

struct ScriptedServer::Impl {
    struct Script {
        std::vector<ScriptedReply> replies;
        size_t next = 0;
    };

    httplib::Server server;
    std::thread thread;
    int port = 0;

    mutable std::mutex mutex;
    std::condition_variable stopped;  // wakes delayed replies when the server stops
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Script> scripts;
    ScriptedReply fallback = defaultNotFound();
    std::vector<LoggedRequest> log;

    void handle(const httplib::Request& req, httplib::Response& res);
};

void ScriptedServer::Impl::handle(const httplib::Request& req, httplib::Response& res) {
    LoggedRequest logged;
    logged.method = req.method;
    // httplib keeps the request target as it came in the request line (path and
    // query, percent-encoding untouched); req.path is the decoded form.
    logged.target = req.target;
    logged.version = req.version;
    // httplib stores headers in a case-insensitive multimap: they come out sorted by
    // name, repeated names in the order received. Tests compare sets, not order.
    for (const auto& [k, v] : req.headers)
        if (!isAddedByHttplib(k)) logged.headers.emplace_back(k, v);
    logged.body = req.body;

    ScriptedReply reply;
    {
        std::unique_lock lock(mutex);
        log.push_back(std::move(logged));
        auto it = scripts.find({req.method, req.target});
        if (it == scripts.end()) {
            reply = fallback;
        } else {
            Script& s = it->second;
            reply = s.replies[std::min(s.next, s.replies.size() - 1)];
            if (s.next < s.replies.size()) ++s.next;
        }
        if (reply.makeBody) reply.body = reply.makeBody(log);
        if (reply.delayMs > 0)
            stopped.wait_for(lock, std::chrono::milliseconds(reply.delayMs), [this] { return stopping; });
    }

    res.status = reply.status;
    for (const auto& [k, v] : reply.headers) res.set_header(k, v);
    const std::string type = reply.contentType.empty() ? "application/json" : reply.contentType;
    if (reply.fillerBytes > 0) {
        const auto total = static_cast<size_t>(reply.fillerBytes);
        auto fill = [total](size_t offset, httplib::DataSink& sink) {
            static const std::string block(64 * 1024, ' ');
            if (offset >= total) {
                sink.done();
                return true;
            }
            return sink.write(block.data(), std::min(block.size(), total - offset));
        };
        if (reply.declareLength)
            res.set_content_provider(total, type.c_str(),
                                     [fill](size_t offset, size_t, httplib::DataSink& sink) { return fill(offset, sink); });
        else
            res.set_chunked_content_provider(type.c_str(), fill);
        return;
    }
    if (reply.dripMs > 0) {
        const std::string body = reply.body;
        const int dripMs = reply.dripMs;
        res.set_chunked_content_provider(type.c_str(), [this, body, dripMs](size_t offset, httplib::DataSink& sink) {
            if (offset >= body.size()) {
                sink.done();
                return true;
            }
            if (!sink.write(body.data() + offset, 1)) return false;
            std::unique_lock lock(mutex);
            return !stopped.wait_for(lock, std::chrono::milliseconds(dripMs), [this] { return stopping; });
        });
        return;
    }
    // httplib labels a body without a type as text/plain; an empty header is the
    // nearest it comes to sending none.
    if (reply.contentType.empty() && !reply.body.empty()) res.set_header("Content-Type", "");
    if (reply.contentType.empty())
        res.body = reply.body;
    else
        res.set_content(reply.body, reply.contentType.c_str());
}

ScriptedServer::ScriptedServer() : d(std::make_unique<Impl>()) {
    // Idle keep-alive connections hold a worker; keep that short so stopping is quick.
    d->server.set_keep_alive_timeout(1);
    auto handler = [this](const httplib::Request& req, httplib::Response& res) { d->handle(req, res); };
    // Matched against the decoded path, which may hold any character.
    const char* any = R"([\s\S]*)";
    d->server.Get(any, handler);
    d->server.Put(any, handler);
    d->server.Post(any, handler);
    d->server.Delete(any, handler);
    d->server.Patch(any, handler);
    d->server.Options(any, handler);

    d->port = d->server.bind_to_any_port("127.0.0.1");
    if (d->port <= 0) throw std::runtime_error("ScriptedServer: cannot bind to 127.0.0.1");
    // The socket already listens, so connections queue; wait for the accept loop
    // anyway, because stop() before it runs would leave listen() running forever.
    d->thread = std::thread([this] { d->server.listen_after_bind(); });
    while (!d->server.is_running()) std::this_thread::yield();
}

ScriptedServer::~ScriptedServer() {
    {
        std::lock_guard lock(d->mutex);
        d->stopping = true;
    }
    d->stopped.notify_all();
    d->server.stop();
    if (d->thread.joinable()) d->thread.join();
}

int ScriptedServer::port() const { return d->port; }

std::string ScriptedServer::baseUrl() const { return "http://127.0.0.1:" + std::to_string(d->port); }

void ScriptedServer::on(const std::string& method, const std::string& target, ScriptedReply reply) {
    std::lock_guard lock(d->mutex);
    d->scripts[{method, target}].replies.push_back(std::move(reply));
}

void ScriptedServer::onResource(const std::string& method, const std::string& resource, ScriptedReply reply) {
    std::string r = resource;
    r.erase(0, r.find_first_not_of('/'));
    on(method, "/datasnap/rest/TwsdmCadastro/" + r, std::move(reply));
}

void ScriptedServer::setDefault(ScriptedReply reply) {
    std::lock_guard lock(d->mutex);
    d->fallback = std::move(reply);
}

std::vector<LoggedRequest> ScriptedServer::requests() const {
    std::lock_guard lock(d->mutex);
    return d->log;
}

void ScriptedServer::clearLog() {
    std::lock_guard lock(d->mutex);
    d->log.clear();
}

std::string ScriptedServer::wrap(const std::string& recordJson) { return "{\"result\":[[" + recordJson + "]]}"; }
