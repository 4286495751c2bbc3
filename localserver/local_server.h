#pragma once

#include <cstddef>
#include <memory>
#include <ostream>
#include <string>

#include "vk_version.h"

struct LocalServerOptions {
    std::string listenAddress = "127.0.0.1";
    int port = 0;  // 0: a free port chosen by the system
    std::string dbPath;
    std::string user = "medico";
    std::string password;  // required; never logged
    std::string valor = VK_VERSION;
    bool block = false;
    bool seedDemo = false;
    std::size_t maxBodyBytes = 1024 * 1024;
    // A case record or an audit envelope is a few KiB; more is refused with 413.
    std::size_t maxRecordBytes = 16 * 1024;
    // Defences against clients that hold connections open or never finish.
    unsigned connectionTimeoutSeconds = 30;  // a connection silent this long is closed
    unsigned maxConnections = 1000;
    unsigned maxConnectionsPerAddress = 100;
    unsigned threads = 0;  // threads polling connections; 0: one per core, at least 2
    unsigned headerTimeoutSeconds = 10;  // a request's headers must be whole in this time
    // Connections not yet past a login: in all, and from one address.
    unsigned maxUnauthenticated = 500;
    unsigned maxUnauthenticatedPerAddress = 32;
    std::string trustedProxy;  // a reverse proxy whose X-Forwarded-For is believed
    unsigned authThreads = 0;  // password checks at once; 0: by the cores and the memory
    unsigned authQueue = 64;   // password checks waiting; beyond, 503 at once
    // Failed logins before each further one makes the next wait, per user name and per address.
    unsigned freeFailedLoginsPerUser = 5;
    unsigned freeFailedLoginsPerAddress = 30;
    // Lookups of another physician's patient one physician's login may make in an hour.
    unsigned foreignLookupsPerHour = 20;
    // PEM texts; both set: the server speaks HTTPS (TLS 1.2 or later) only.
    std::string tlsCertificatePem;
    std::string tlsKeyPem;
    // Plain HTTP on an address other than loopback: refused unless asked for here.
    bool plainHttp = false;
    std::ostream* log = nullptr;  // one line per request, CPFs masked, no bodies; nullptr: no log
};

// The threads polling connections when none are asked for: one per core, at least 2.
unsigned DefaultServerThreads();

// The registry server: the six resources under /datasnap/rest/TwsdmCadastro,
// Basic authentication on every request, records in one SQLite file.
class LocalServer {
public:
    explicit LocalServer(LocalServerOptions options);
    ~LocalServer();  // stops
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Opens the database and binds; serves on a thread of its own once it returns.
    // Raises std::runtime_error when the database or the address cannot be used, or
    // when the address is not loopback and neither TLS nor plainHttp is given.
    void start();
    // Finishes the requests under way and stops listening. Safe to call twice.
    void stop();

    int port() const;
    std::string url() const;  // "http://ADDR:PORT", or https:// with TLS
    bool tls() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
