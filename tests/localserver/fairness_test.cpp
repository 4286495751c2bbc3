// The server under clients that try to crowd out the others: floods of wrong
// passwords, slow or silent sockets, and the address behind a reverse proxy.
#include <QByteArray>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "raw_socket.h"
#include "server_fixture.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kAna = "ana";
constexpr const char* kAnaPassword = "senha da ana, longa";

std::string basicHeader(const std::string& user, const std::string& password) {
    return "Basic " + QByteArray::fromStdString(user + ":" + password).toBase64().toStdString();
}

}  // namespace

// Wrong passwords cost a password check each, off the threads that serve
// connections: a physician already logged in is served meanwhile.
TEST_F(LocalServerTest, ServesAKnownPhysicianDuringAWrongPasswordFlood) {
    addAccount(kAna, QStringLiteral("12345-SP"), kAnaPassword);
    auto ana = client(false);
    ana->set_basic_auth(kAna, kAnaPassword);
    const std::string path = kResource + "Medico/12345-SP";
    auto first = ana->Get(path.c_str());
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);

    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::mutex m;
    std::set<int> floodStatuses;
    std::vector<std::thread> flood;
    for (int t = 0; t < 16; ++t) {
        flood.emplace_back([&, t] {
            auto c = client(false);
            for (int i = 0; !stop; ++i) {
                // A new name each time, as a guesser who tries names would.
                auto res = c->Get(path.c_str(), {{"Authorization", basicHeader("x" + std::to_string(t) + "_" +
                                                                                    std::to_string(i), "errada")}});
                ++sent;
                std::lock_guard lock(m);
                floodStatuses.insert(res ? res->status : -1);
            }
        });
    }
    // The flood is under way before the physician asks again.
    const auto started = std::chrono::steady_clock::now();
    while (sent < 16 && std::chrono::steady_clock::now() - started < 20s) std::this_thread::yield();

    std::vector<int> statuses;
    std::chrono::steady_clock::duration slowest{};
    // Until the flood has been slowed down too, so both sides of it are seen.
    auto floodSlowedDown = [&] {
        std::lock_guard lock(m);
        return floodStatuses.count(429) > 0;
    };
    for (int i = 0; i < 20 || (!floodSlowedDown() && std::chrono::steady_clock::now() - started < 60s); ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        auto res = ana->Get(path.c_str());
        slowest = std::max(slowest, std::chrono::steady_clock::now() - t0);
        statuses.push_back(res ? res->status : -1);
    }
    stop = true;
    for (auto& t : flood) t.join();

    for (size_t i = 0; i < statuses.size(); ++i) EXPECT_EQ(statuses[i], 200) << "request " << i;
    EXPECT_LT(slowest, 1s) << "a request of the known physician waited behind the flood";
    // The flood got refusals only, and was slowed down once it went on.
    for (int s : floodStatuses) EXPECT_TRUE(s == 401 || s == 429 || s == 503) << s;
    EXPECT_TRUE(floodStatuses.count(429));
}

// Failures on one name make it wait, longer each time; the right password
// works again once the wait is over: slowed down, never locked out.
TEST_F(LocalServerTest, SlowsDownWrongPasswordsOnANameWithoutLockingItOut) {
    addAccount(kAna, QStringLiteral("12345-SP"), kAnaPassword);
    auto c = client(false);
    const std::string path = kResource + "Sistema/1";
    auto get = [&](const std::string& password) {
        return c->Get(path.c_str(), {{"Authorization", basicHeader(kAna, password)}});
    };
    std::vector<int> statuses;
    for (int i = 0; i < 6; ++i) {
        auto res = get("errada" + std::to_string(i));
        statuses.push_back(res ? res->status : -1);
    }
    EXPECT_EQ(statuses, std::vector<int>(6, 401));

    for (const std::string& password : {std::string("errada de novo"), std::string(kAnaPassword)}) {
        SCOPED_TRACE(password);
        auto res = get(password);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 429);
        EXPECT_GE(std::atoi(res->get_header_value("Retry-After").c_str()), 1);
    }
    // The name in another spelling of its letters is the same name.
    auto upper = c->Get(path.c_str(), {{"Authorization", basicHeader("ANA", "errada")}});
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->status, 429);

    int status = 0;
    for (auto deadline = std::chrono::steady_clock::now() + 20s;
         status != 200 && std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(100ms)) {
        auto res = get(kAnaPassword);
        status = res ? res->status : -1;
        ASSERT_TRUE(status == 200 || status == 429) << status;
    }
    EXPECT_EQ(status, 200);
}

// From an address being slowed down, guesses refused without a check still
// count against the name: else they could be tried for free against the
// logins the server remembers.
TEST_F(LocalServerTest, CountsGuessesRefusedForTheirAddressAgainstTheName) {
    m_server->stop();
    m_options.freeFailedLoginsPerAddress = 1;
    m_options.freeFailedLoginsPerUser = 3;
    startServer();
    addAccount(kAna, QStringLiteral("12345-SP"), kAnaPassword);
    auto c = client(false);
    const std::string path = kResource + "Sistema/1";
    auto get = [&](const std::string& user, const std::string& password) {
        auto res = c->Get(path.c_str(), {{"Authorization", basicHeader(user, password)}});
        return res ? res->status : -1;
    };
    ASSERT_EQ(get(kAna, kAnaPassword), 200);  // remembered from now on
    EXPECT_EQ(get("x0", "errada"), 401);
    EXPECT_EQ(get("x1", "errada"), 401);  // the address now waits
    for (int i = 0; i < 4; ++i) {
        const int status = get(kAna, "palpite" + std::to_string(i));
        EXPECT_TRUE(status == 429 || status == 401) << status;
    }
    // The right password does not tell the guesser it was right.
    EXPECT_EQ(get(kAna, kAnaPassword), 429);
}

// More password checks than the pool takes are answered at once, not queued without end.
TEST_F(LocalServerTest, AnswersPasswordChecksBeyondTheQueueWith503) {
    m_server->stop();
    m_options.authThreads = 1;
    m_options.authQueue = 1;
    startServer();
    constexpr int kAtOnce = 8;
    std::vector<std::pair<int, std::string>> answers(kAtOnce);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kAtOnce; ++i) {
        threads.emplace_back([&, i] {
            auto c = client(false);
            ++ready;
            while (ready < kAtOnce) std::this_thread::yield();
            auto res = c->Get((kResource + "Sistema/1").c_str(),
                              {{"Authorization", basicHeader("ninguem" + std::to_string(i), "errada")}});
            if (res) answers[static_cast<size_t>(i)] = {res->status, res->get_header_value("Retry-After")};
        });
    }
    for (auto& t : threads) t.join();
    int refused = 0, checked = 0;
    for (const auto& [status, retryAfter] : answers) {
        if (status == 503) {
            ++refused;
            EXPECT_EQ(retryAfter, "1");
        } else {
            EXPECT_EQ(status, 401);
            ++checked;
        }
    }
    EXPECT_GE(refused, 1);
    EXPECT_GE(checked, 1);
    // The queue was full for a moment only.
    auto after = client()->Get((kResource + "Sistema/1").c_str());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// The headers of a request must come whole within the deadline, however
// steadily they trickle in; an idle connection between requests is let go the same way.
TEST_F(LocalServerTest, ClosesConnectionsWhoseHeadersMissTheDeadline) {
    m_server->stop();
    m_options.headerTimeoutSeconds = 1;
    m_options.connectionTimeoutSeconds = 30;  // silence alone would take this long
    startServer();
    const std::string request = "GET " + kResource + "Sistema/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                "Authorization: " + basicHeader(kUser, kPassword) + "\r\n\r\n";
    struct Row {
        const char* name;
        bool answeredFirst;  // one request served, then idle
    };
    for (const Row& row : {Row{"headers trickling in", false}, Row{"idle after an answer", true}}) {
        SCOPED_TRACE(row.name);
        RawSocket s(m_server->port());
        ASSERT_TRUE(s.connected());
        if (row.answeredFirst) {
            ASSERT_TRUE(s.send(request));
            ASSERT_EQ(StatusOf(s.readAnswer()), 200);
        } else {
            ASSERT_TRUE(s.send("GET " + kResource + "Sistema/1 HTTP/1.1\r\nX-Slow: "));
        }
        bool cut = false;
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!cut && std::chrono::steady_clock::now() < deadline) {
            if (s.hasInput(200ms)) {
                cut = s.closedByServer(0ms);
                break;
            }
            if (!row.answeredFirst && !s.send("a")) cut = true;
        }
        EXPECT_TRUE(cut);
    }
    // A client that sends its request at once is served as before.
    auto res = client()->Get((kResource + "Sistema/1").c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
}

// Silent strangers hold only a share of the connections: a new one closes the
// oldest of them, so a client that comes and asks at once is served, also
// from behind the same address.
TEST_F(LocalServerTest, StrangersHoldOnlyTheirShareOfConnections) {
    struct Row {
        const char* name;
        unsigned maxStrangers, maxStrangersPerAddress;
    };
    const Row rows[] = {
        {"in all", 8, 100},
        {"from one address", 100, 8},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_server->stop();
        m_options.maxUnauthenticated = row.maxStrangers;
        m_options.maxUnauthenticatedPerAddress = row.maxStrangersPerAddress;
        startServer();
        // Silent sockets, many more than the share.
        std::vector<std::unique_ptr<RawSocket>> silent;
        for (size_t i = 0; i < 30; ++i) {
            silent.push_back(std::make_unique<RawSocket>(m_server->port()));
            ASSERT_TRUE(silent.back()->connected());
        }
        // Newcomers beyond the share let older ones go, long before the header deadline.
        // The server's threads accept in an order of their own, so only the count is sure.
        const size_t share = 8;
        std::vector<bool> closed(silent.size(), false);
        size_t closedCount = 0;
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (closedCount < silent.size() - share && std::chrono::steady_clock::now() < until) {
            for (size_t i = 0; i < silent.size(); ++i)
                if (!closed[i] && silent[i]->closedByServer(5ms)) closed[i] = true, ++closedCount;
        }
        EXPECT_EQ(closedCount, silent.size() - share);
        auto c = client();
        c->set_connection_timeout(5);
        c->set_read_timeout(5);
        auto res = c->Get((kResource + "Sistema/1").c_str());
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 200);
    }
}

// Behind the trusted proxy the client is the address it names; from anyone
// else the header is what a client wrote, and ignored.
TEST_F(LocalServerTest, TakesTheClientAddressFromTheTrustedProxyOnly) {
    struct Row {
        const char* name;
        const char* trustedProxy;
        const char* forwardedFor;
        const char* client;
    };
    const Row rows[] = {
        {"no proxy named", "", "203.0.113.9", "127.0.0.1"},
        {"from the trusted proxy", "127.0.0.1", "198.51.100.1, 203.0.113.9", "203.0.113.9"},
        {"from the trusted proxy, IPv6", "127.0.0.1", "2001:db8::1", "2001:db8::1"},
        {"a proxy other than the peer", "127.0.0.2", "203.0.113.9", "127.0.0.1"},
        {"no address in the header", "127.0.0.1", "198.51.100.1, evil", "127.0.0.1"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        m_server->stop();
        m_options.trustedProxy = row.trustedProxy;
        m_log.str("");
        startServer();
        auto res = client()->Put((kResource + "JsonString").c_str(),
                                 {{"X-Forwarded-For", row.forwardedFor}},
                                 "{\"operacao\":\"Insert\",\"id_covid19\":0,\"jsonstring\":\"x\"}", "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 201);
        EXPECT_EQ(scalar("SELECT origem FROM auditoria ORDER BY id DESC LIMIT 1"), row.client);
        const std::string log = stopAndReadLog();
        EXPECT_NE(log.find(std::string(" ") + row.client + " " + m_options.user + " PUT "), std::string::npos) << log;
    }
}

// Stopping while logins wait for their check: those taken in still get their
// answer, and the server stops (a connection set aside must be taken up again first).
TEST_F(LocalServerTest, StopsWhilePasswordChecksWait) {
    m_server->stop();
    m_options.authThreads = 1;
    startServer();
    constexpr int kLogins = 6;
    std::atomic<int> answered{0};
    std::vector<int> statuses(kLogins, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kLogins; ++i)
        threads.emplace_back([&, i] {
            auto res = client(false)->Get((kResource + "Sistema/1").c_str(),
                                          {{"Authorization", basicHeader("ninguem" + std::to_string(i), "errada")}});
            statuses[static_cast<size_t>(i)] = res ? res->status : -1;
            ++answered;
        });
    // One check done: the others are queued or under way behind it.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (answered == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_GT(answered.load(), 0);
    m_server->stop();
    for (auto& t : threads) t.join();
    // Checked and refused, or (a client that came only as the server stopped) not taken in.
    int refused = 0;
    for (int s : statuses) {
        EXPECT_TRUE(s == 401 || s == -1) << s;
        refused += s == 401;
    }
    EXPECT_GE(refused, 2) << "a login queued behind the first was answered";
}
