// An acknowledged case survives the server being killed in the middle of writes.
#include <signal.h>

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "server_fixture.h"

namespace {

// Resolves the test's own executable through /proc/self/exe, goes up two directories and into
// localserver. For /b/tests/t this gives /b/localserver/VaskarolLocalServer.
QString serverProgram() {
    auto self = std::filesystem::read_symlink("/proc/self/exe");
    return QString::fromStdString((self.parent_path().parent_path() / "localserver" / "VaskarolLocalServer").string());
}

class DurabilityTest : public LocalServerTest {};

}  // namespace

TEST_F(DurabilityTest, KeepsEveryAcknowledgedCaseAcrossSigkill) {
    // The database is handed to the server program; the in-process one steps aside.
    m_server->stop();
    // The in-process server is stopped first, so the child process is the only one writing to the
    // database.
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes through the environment, while user and database go as arguments. Port 0
    // lets the child pick a free port.
    env.insert(QStringLiteral("VASKAROL_SERVER_PASSWORD"), QString::fromUtf8(kPassword));
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(serverProgram(), {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--user"),
                              QString::fromUtf8(kUser), QStringLiteral("--db"), QString::fromStdString(m_options.dbPath)});
    ASSERT_TRUE(p.waitForStarted(10000));
    // Waits up to 30 seconds for the child's first line. The port is then read from its "listening
    // on" line, and anything else fails the test.
    QDeadlineTimer started(30000);
    while (!p.canReadLine() && p.state() == QProcess::Running && !started.hasExpired()) p.waitForReadyRead(1000);
    auto m = QRegularExpression(QStringLiteral("^listening on http://127\\.0\\.0\\.1:(\\d+)\\n$"))
                 .match(QString::fromUtf8(p.readLine()));
    ASSERT_TRUE(m.hasMatch());
    const int port = m.captured(1).toInt();

    constexpr int kWriters = 8;
    std::mutex mutex;
    std::vector<std::pair<std::string, int>> acknowledged;  // CPF, number
    std::atomic<int> count{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < kWriters; ++t) {
        writers.emplace_back([&, t] {
            httplib::Client c("127.0.0.1", port);
            c.set_basic_auth(kUser, kPassword);
            c.set_connection_timeout(5);
            c.set_read_timeout(10);
            // Until the server is gone: the first failed request ends the writer.
            for (int i = 0; i < 100000; ++i) {
                const std::string cpf = std::to_string(t) + "." + std::to_string(i);
                auto res = c.Put((kResource + "Cadastro").c_str(), json(patient(QString::fromStdString(cpf))),
                                 "application/json");
                if (!res) return;
                // Only a 201 counts as acknowledged. Other answers are neither recorded nor
                // retried.
                if (res->status != 201) continue;
                auto id = nlohmann::json::parse(res->body, nullptr, false);
                std::lock_guard lock(mutex);
                acknowledged.emplace_back(cpf, id.value("id", 0));
                ++count;
            }
        });
    }
    // Killed mid-stream, once a good number of cases are acknowledged.
    QDeadlineTimer writing(60000);
    while (count < 300 && !writing.hasExpired()) std::this_thread::yield();
    ASSERT_EQ(::kill(static_cast<pid_t>(p.processId()), SIGKILL), 0);
    for (auto& w : writers) w.join();
    ASSERT_TRUE(p.waitForFinished(10000));
    // Checked only after the writers join, since a writer may still be mid-request when the kill
    // lands.
    ASSERT_GE(count.load(), 300);

    // Started again on the same database: every acknowledged case is there, whole, under its number.
    startServer();
    auto c = client();
    int missing = 0;
    for (const auto& [cpf, id] : acknowledged) {
        auto res = c->Get((kResource + "Cadastro/" + cpf).c_str());
        // A case counts as missing if there is no answer or the body lacks "id":N, with its own
        // number.
        if (!res || res->body.find("\"id\":" + std::to_string(id) + ",") == std::string::npos) ++missing;
    }
    EXPECT_EQ(missing, 0) << "of " << acknowledged.size();
    // Each stored registro must begin with its own row id, so a row that is partly written or
    // mixed with another shows up here.
    EXPECT_EQ(scalar("SELECT count(*) FROM cadastro WHERE registro NOT LIKE '{\"id\":' || id || ',%'"), "0");
    if (onPostgres()) {
        // Every index agrees with its table.
        query("CREATE EXTENSION IF NOT EXISTS amcheck");
        // Loads the amcheck extension and checks each index on cadastro and medico. The true
        // argument also checks that every table row is present in the index.
        for (const auto& index : query("SELECT indexrelid::regclass::text FROM pg_index i JOIN pg_class c ON "
                                       "c.oid = i.indrelid WHERE c.relname IN ('cadastro', 'medico')"))
            query("SELECT bt_index_check('" + index[0] + "'::regclass, true)");  // raises on corruption
    } else {
        // On SQLite, the integrity check of the database file must answer "ok".
        EXPECT_EQ(SqliteIntegrityCheck(m_options.dbPath), "ok");
    }
}
