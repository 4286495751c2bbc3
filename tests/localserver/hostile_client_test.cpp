// The local server against clients that try to exhaust it: huge or endless
// bodies, header floods, stalled connections, and bytes JSON has no room for.
#include <QByteArray>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "raw_socket.h"
#include "server_fixture.h"

namespace {

std::string authorization() {
    return "Authorization: Basic " +
           QByteArray("medico:c0rreta:com-dois-pontos").toBase64().toStdString() + "\r\n";
}

constexpr size_t kMiB = 1024 * 1024;

}  // namespace

// The answer must come before the body does: an unauthenticated or oversized
// upload is never read whole.
TEST_F(LocalServerTest, RefusesUploadsBeforeReadingThem) {
    struct Row {
        const char* name;
        bool credentials;
        const char* framing;  // the body's header lines
        bool streamsBody;     // false: the headers alone must draw the answer
        int status;
        bool jsonError;  // answered by the server, not by the HTTP library beneath it
    };
    const Row rows[] = {
        {"declared length far over the limit", true, "Content-Length: 300000000\r\n", false, 413, true},
        {"over the limit, client waits to go on", true, "Content-Length: 2097152\r\nExpect: 100-continue\r\n",
         false, 413, true},
        {"declared length beyond any number", true, "Content-Length: 99999999999999999999999\r\n", false, 413,
         false},
        {"chunked past the limit", true, "Transfer-Encoding: chunked\r\n", true, 413, true},
        {"no credentials, huge declared length", false, "Content-Length: 300000000\r\n", false, 401, true},
        {"no credentials, chunked", false, "Transfer-Encoding: chunked\r\n", false, 401, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RawSocket s(m_server->port());
        ASSERT_TRUE(s.connected());
        ASSERT_TRUE(s.send("PUT " + kResource + "Cadastro HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                           (row.credentials ? authorization() : std::string()) +
                           "Content-Type: application/json\r\n" + row.framing + "\r\n"));
        size_t sent = 0;
        if (row.streamsBody) {
            // An endless body of 64 KiB chunks, never terminated: only a server that
            // counts while it reads can answer it.
            const std::string chunk = "10000\r\n" + std::string(0x10000, 'a') + "\r\n";
            sent = s.sendUntilAnswered([&] { return chunk; }, 64 * kMiB);
            EXPECT_LT(sent, 64 * kMiB) << "no answer while the body kept coming";
        }
        const std::string answer = s.readAll();
        EXPECT_EQ(StatusOf(answer), row.status) << answer.substr(0, 200);
        if (row.jsonError) {
            EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << answer.substr(0, 200);
        }
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro"), "0");
    auto after = client()->Get((kResource + "Sistema/1").c_str());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// However many or long the header lines, a connection holds a bounded amount.
TEST_F(LocalServerTest, RefusesHeaderFloods) {
    struct Row {
        const char* name;
        std::string start;                 // sent once
        std::function<std::string()> more;  // then again and again
        int status;
    };
    int line = 0;
    const Row rows[] = {
        {"endless short header lines", "GET " + kResource + "Sistema/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n",
         [&] { return "X-Flood-" + std::to_string(++line) + ": a\r\n"; }, 431},
        {"one endless header line", "GET " + kResource + "Sistema/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Flood: ",
         [] { return std::string(4096, 'a'); }, 431},
        {"credentials, then a flood", "GET " + kResource + "Sistema/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorization(),
         [&] { return "X-Flood-" + std::to_string(++line) + ": a\r\n"; }, 431},
        {"endless request line", "GET /", [] { return std::string(4096, 'a'); }, 414},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        RawSocket s(m_server->port());
        ASSERT_TRUE(s.connected());
        ASSERT_TRUE(s.send(row.start));
        const size_t sent = s.sendUntilAnswered(row.more, 64 * kMiB);
        EXPECT_LT(sent, 64 * kMiB) << "the server kept reading";
        EXPECT_EQ(StatusOf(s.readAll()), row.status);
    }
    auto after = client()->Get((kResource + "Sistema/1").c_str());
    ASSERT_TRUE(after);
    EXPECT_EQ(after->status, 200);
}

// Slow clients hold connections, never the threads that serve everyone else.
TEST_F(LocalServerTest, ServesOthersWhileManyConnectionsDripHeaders) {
    constexpr int kDrippers = 64;
    // Room for them all: what is shown here is that they hold no thread, not
    // how many strangers one address may keep.
    m_server->stop();
    m_options.maxUnauthenticatedPerAddress = 2 * kDrippers;
    startServer();
    std::vector<std::unique_ptr<RawSocket>> drippers;
    for (int i = 0; i < kDrippers; ++i) {
        drippers.push_back(std::make_unique<RawSocket>(m_server->port()));
        ASSERT_TRUE(drippers.back()->connected());
        ASSERT_TRUE(drippers.back()->send("GET " + kResource + "Sistema/1 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    int rounds = 0;
    std::thread drip([&] {
        std::unique_lock lock(m);
        // One more byte on every socket each round, until the other client is through.
        do {
            for (auto& d : drippers) d->send("a");
            ++rounds;
            cv.notify_all();
        } while (!cv.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; }));
    });
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return rounds > 0; }));
    }

    // Each request must be through within a second, drippers or not.
    auto c = client();
    c->set_connection_timeout(1);
    c->set_read_timeout(1);
    c->set_write_timeout(1);
    const std::string cpf = "111.444.777-35";
    auto put = c->Put((kResource + "Cadastro").c_str(), json(patient(QString::fromStdString(cpf))), "application/json");
    std::vector<int> statuses{put ? put->status : -1};
    for (int i = 0; i < 10; ++i) {
        auto res = c->Get((kResource + "Cadastro/" + cpf).c_str());
        statuses.push_back(res ? res->status : -1);
    }
    {
        std::lock_guard lock(m);
        done = true;
    }
    cv.notify_all();
    drip.join();

    EXPECT_EQ(statuses[0], 201);
    for (size_t i = 1; i < statuses.size(); ++i) EXPECT_EQ(statuses[i], 200) << "request " << i;
    // Not one dripper got an answer or lost its connection meanwhile.
    for (auto& d : drippers) EXPECT_FALSE(d->hasInput(std::chrono::milliseconds(0)));
}

// Connections beyond a limit wait or are closed; freeing one lets the next in.
TEST_F(LocalServerTest, LimitsConnectionsPerAddressAndInTotal) {
    struct Row {
        const char* name;
        unsigned total;
        unsigned perAddress;
        bool closedAtOnce;  // else it waits, unanswered, until a place is free
    };
    const Row rows[] = {{"per address", 100, 4, true}, {"in total", 4, 100, false}};
    const std::string request =
        "GET " + kResource + "Sistema/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n" + authorization() + "\r\n";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        m_server->stop();
        m_options.maxConnections = row.total;
        m_options.maxConnectionsPerAddress = row.perAddress;
        startServer();

        std::vector<std::unique_ptr<RawSocket>> held;
        for (int i = 0; i < 4; ++i) {
            held.push_back(std::make_unique<RawSocket>(m_server->port()));
            ASSERT_TRUE(held.back()->connected());
            // Answered, so taken in, and kept open.
            ASSERT_TRUE(held.back()->send(request));
            ASSERT_EQ(StatusOf(held.back()->readAnswer()), 200);
        }
        RawSocket extra(m_server->port());
        ASSERT_TRUE(extra.connected());
        ASSERT_TRUE(extra.send(request));
        if (row.closedAtOnce) {
            EXPECT_TRUE(extra.closedByServer(std::chrono::seconds(10)));
            held.pop_back();
            // The place is free once the server has seen the close; that takes a moment.
            int status = -1;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (status != 200 && std::chrono::steady_clock::now() < deadline) {
                RawSocket next(m_server->port());
                next.send(request);
                status = StatusOf(next.readAnswer());
            }
            EXPECT_EQ(status, 200);
        } else {
            EXPECT_FALSE(extra.hasInput(std::chrono::milliseconds(300)));
            held.pop_back();
            EXPECT_EQ(StatusOf(extra.readAnswer()), 200);
        }
    }
}

TEST_F(LocalServerTest, ClosesConnectionsThatStaySilent) {
    m_server->stop();
    m_options.connectionTimeoutSeconds = 1;
    startServer();
    RawSocket silent(m_server->port()), halfway(m_server->port());
    ASSERT_TRUE(silent.connected());
    ASSERT_TRUE(halfway.connected());
    ASSERT_TRUE(halfway.send("GET " + kResource + "Sistema/1 HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    EXPECT_TRUE(silent.closedByServer(std::chrono::seconds(10)));
    EXPECT_TRUE(halfway.closedByServer(std::chrono::seconds(10)));
}

TEST_F(LocalServerTest, RefusesBodiesHoldingANulByte) {
    auto c = client();
    const std::string record = json(patient("111.444.777-35"));
    const std::string envelope = "{\"operacao\":\"Insert\",\"id_covid19\":0,\"jsonstring\":\"x\"}";
    const std::string nul(1, '\0');
    struct Row {
        const char* name;
        const char* method;
        std::string resource;
        std::string body;
    };
    const Row rows[] = {
        {"record, then NUL and more", "PUT", "Cadastro", record + nul + "{\"x\":1}"},
        {"record ending in NUL", "PUT", "Cadastro", record + nul},
        {"NUL inside a text", "PUT", "Cadastro",
         record.substr(0, record.find("Jo")) + "Jo" + nul + record.substr(record.find("Jo") + 2)},
        {"NUL first", "PUT", "Cadastro", nul + record},
        {"envelope, then NUL and more", "PUT", "JsonString", envelope + nul + "segredo"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        httplib::Request req;
        req.method = row.method;
        req.path = kResource + row.resource;
        req.body = row.body;
        req.set_header("Content-Type", "application/json");
        auto res = c->send(req);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 400) << res->body;
        EXPECT_NE(res->body.find("NUL"), std::string::npos) << res->body;
    }
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro"), "0");
    EXPECT_EQ(scalar("SELECT count(*) FROM auditoria"), "0");

    // A change with a NUL leaves the stored record as it was.
    ASSERT_EQ(c->Put((kResource + "Cadastro").c_str(), record, "application/json")->status, 201);
    const std::string stored = scalar("SELECT registro FROM cadastro");
    auto post = c->Post((kResource + "Cadastro/1").c_str(), record + nul + "x", "application/json");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 400);
    EXPECT_EQ(scalar("SELECT registro FROM cadastro"), stored);
}

TEST_F(LocalServerTest, LogsMaskedCpfsAndNoBodies) {
    auto c = client();
    ASSERT_EQ(c->Put((kResource + "Cadastro").c_str(), json(patient("111.444.777-35")), "application/json")->status, 201);
    struct Row {
        const char* name;
        const char* method;
        std::string path;
        std::string logged;  // the path as the log must show it
    };
    const Row rows[] = {
        {"CPF as the mask writes it", "GET", "Cadastro/111.444.777-35", "Cadastro/***.***.***-35"},
        {"CPF digits only", "GET", "Cadastro/11144477735", "Cadastro/*********35"},
        {"CPF percent-encoded", "GET", "Cadastro/111%2E444%2E777%2D35", "Cadastro/***.***.***-35"},
        {"digits percent-encoded", "GET", "Cadastro/%31%31%31%34%34%34%37%37%37%33%35", "Cadastro/*********35"},
        {"CPF under a wrong name", "GET", "cadastro/111.444.777-35", "cadastro/***.***.***-35"},
        {"CPF in an unknown place", "GET", "Paciente/11144477735/x", "Paciente/*********35/x"},
        {"short CPF", "GET", "Cadastro/123", "Cadastro/*23"},
        {"record number", "POST", "Cadastro/1", "Cadastro/1"},
        {"CRM", "GET", "Medico/12345-SP", "Medico/12345-SP"},
    };
    for (const auto& row : rows) {
        httplib::Request req;
        req.method = row.method;
        req.path = kResource + row.path;
        if (std::string(row.method) == "POST") {
            req.body = json(patient("111.444.777-35"));
            req.set_header("Content-Type", "application/json");
        }
        ASSERT_TRUE(c->send(req)) << row.name;
    }
    // Without credentials too.
    client(false)->Get((kResource + "Cadastro/111.444.777-35").c_str());

    const std::string log = stopAndReadLog();
    for (const auto& row : rows)
        EXPECT_NE(log.find(std::string(row.method) + " " + kResource + row.logged + " "), std::string::npos)
            << row.name << "\n" << log;
    EXPECT_NE(log.find("GET " + kResource + "Cadastro/***.***.***-35 401 "), std::string::npos) << log;
    for (const char* secret : {"111.444.777", "11144477735", "%31%31", "Concei", "Demonstra"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret << "\n" << log;
}
