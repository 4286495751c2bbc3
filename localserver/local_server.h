#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

struct LocalServerOptions {
    std::string listenAddress = "127.0.0.1";
    int port = 0;  // 0: a free port chosen by the system
    std::string dbPath;
    std::string user = "medico";
    std::string password;  // required; never logged
    std::string valor = "1.1.0";
    bool block = false;
    bool seedDemo = false;
    std::size_t maxBodyBytes = 1024 * 1024;
    // A case record or an audit envelope is a few KiB; more is refused with 413.
    std::size_t maxRecordBytes = 16 * 1024;
    // Defences against clients that hold connections open or never finish.
    unsigned connectionTimeoutSeconds = 30;  // a connection silent this long is closed
    unsigned maxConnections = 1000;
    unsigned maxConnectionsPerAddress = 100;
    unsigned threads = 4;
    std::ostream* log = nullptr;  // one line per request, CPFs masked, no bodies; nullptr: no log
};

// The registry server: the six resources under /datasnap/rest/TwsdmCadastro,
// Basic authentication on every request, records in one SQLite file.
class LocalServer {
public:
    explicit LocalServer(LocalServerOptions options);
    ~LocalServer();  // stops
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Opens the database and binds; serves on a thread of its own once it returns.
    // Raises std::runtime_error when the database or the address cannot be used.
    void start();
    // Finishes the requests under way and stops listening. Safe to call twice.
    void stop();

    int port() const;
    std::string url() const;  // "http://ADDR:PORT"

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
