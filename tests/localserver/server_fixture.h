/*
 * Provides a test fixture that runs a LocalServer on a loopback port against a fresh database for
 * each test. The VK_TEST_POSTGRES_STATE environment variable chooses the database: a SQLite file
 * in a temporary folder, or a new database on a PostgreSQL test cluster. SetUp picks the database,
 * fills m_options and starts the server; TearDown stops it and drops any PostgreSQL database it
 * made. Tests reach the server through client() and read stored rows directly through query() and
 * scalar(). Free helpers also run the server program as a child process.
 */
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <unistd.h>

#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <pqxx/pqxx>
#include <sstream>
#include <string>
#include <vector>

#include "localserver/auth.h"
#include "localserver/local_server.h"
#include "localserver/registry.h"
#include "records/covid19.h"
#include "records/json.h"

// The REST path prefix; the request lines checked in the TLS tests' server log begin with it.
inline const std::string kResource = "/datasnap/rest/TwsdmCadastro/";

// The throwaway PostgreSQL cluster the test run started, when this run is
// against PostgreSQL: VK_TEST_POSTGRES_STATE names the file that holds the
// cluster's socket directory. Empty: SQLite.
inline std::string PostgresSocketDir() {
    // An unset or empty variable means SQLite. Otherwise only the first line of the state file is
    // read. An empty first line, or a file that can't be read (getline then leaves dir empty),
    // throws instead of falling back to SQLite.
    const char* state = std::getenv("VK_TEST_POSTGRES_STATE");
    if (!state || !*state) return {};
    std::ifstream in(state);
    std::string dir;
    std::getline(in, dir);
    if (dir.empty()) throw std::runtime_error(std::string("no PostgreSQL test cluster in ") + state);
    return dir;
}

inline std::string PostgresUrl(const std::string& socketDir, const std::string& database) {
    return "postgresql:///" + database + "?host=" + socketDir + "&user=postgres";
}

struct ProgramResult {
    int code = -1;
    std::string out, err;
};

// The server program beside this test program, run as the operator runs it:
// `input` on its standard input, the answer once it has ended.
inline ProgramResult RunServerProgram(const QStringList& args, const QByteArray& input = {}) {
    // The server program is looked for one folder above the test binary's own folder. For example,
    // /b/tests/run resolves to /b/localserver/VaskarolLocalServer, so both must be built into
    // sibling folders.
    auto self = std::filesystem::read_symlink("/proc/self/exe");
    const QString program =
        QString::fromStdString((self.parent_path().parent_path() / "localserver" / "VaskarolLocalServer").string());
    QProcess p;
    p.start(program, args);
    // Closing the write channel after the input gives the program end-of-file on standard input,
    // so a program that reads until the end can finish.
    p.write(input);
    p.closeWriteChannel();
    // On a timeout the expectation fails, but whatever output was read and the current exit code
    // are still returned.
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

// A local server on a free loopback port with a fresh database: a file in a
// fresh folder, or a new database on the test cluster.
class LocalServerTest : public ::testing::Test {
protected:
    static constexpr const char* kUser = "medico";
    // The password holds a colon, which Basic authentication sends unescaped after the user name
    // and its own colon.
    static constexpr const char* kPassword = "c0rreta:com-dois-pontos";

    void SetUp() override {
        // A fatal failure in SetUp makes gtest skip the test body.
        ASSERT_TRUE(m_dir.isValid());
        m_pgDir = PostgresSocketDir();
        if (m_pgDir.empty()) {
            m_options.dbPath = m_dir.filePath("registry.sqlite").toStdString();
        } else {
            // The process id plus a counter shared by every test in the process keeps names unique
            // within this run and across test processes that share the cluster. For example,
            // process 4242's third test gets vk_test_4242_3.
            static std::atomic<int> counter{0};
            m_pgDatabase = "vk_test_" + std::to_string(::getpid()) + "_" + std::to_string(++counter);
            pqxx::connection admin(PostgresUrl(m_pgDir, "postgres"));
            // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence the
            // nontransaction on the admin connection.
            pqxx::nontransaction(admin).exec("CREATE DATABASE " + m_pgDatabase);
            m_options.dbPath = PostgresUrl(m_pgDir, m_pgDatabase);
        }
        m_options.user = kUser;
        m_options.password = kPassword;
        m_options.seedDemo = true;
        // The server writes its log into m_log, which stopAndReadLog returns as text.
        m_options.log = &m_log;
        startServer();
    }

    void TearDown() override {
        // The server is stopped and destroyed before the drop. WITH (FORCE) also ends any
        // connections still open to the database, so the drop doesn't fail on them.
        if (m_server) m_server->stop();
        m_server.reset();
        if (!m_pgDatabase.empty()) {
            pqxx::connection admin(PostgresUrl(m_pgDir, "postgres"));
            pqxx::nontransaction(admin).exec("DROP DATABASE IF EXISTS " + m_pgDatabase + " WITH (FORCE)");
        }
    }

    bool onPostgres() const { return !m_pgDir.empty(); }

    // A later call replaces the running server. The new object is built first, and the old one is
    // destroyed when the pointer is reassigned.
    void startServer() {
        m_server = std::make_unique<LocalServer>(m_options);
        m_server->start();
    }

    // Stops the server; its log can be read afterwards.
    std::string stopAndReadLog() {
        m_server->stop();
        return m_log.str();
    }

    std::unique_ptr<httplib::Client> client(bool withAuth = true) {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", m_server->port());
        // A client made with withAuth false sends no credentials, for tests of refused requests.
        if (withAuth) c->set_basic_auth(kUser, kPassword);
        // Both timeouts are in seconds.
        c->set_connection_timeout(10);
        c->set_read_timeout(30);
        return c;
    }

    // Every row of a query on the database, each column as text.
    std::vector<std::vector<std::string>> query(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        // NULL fields become empty text here, as in the SQLite branch, so callers can't tell NULL
        // from an empty string.
        if (onPostgres()) {
            pqxx::connection c(m_options.dbPath);
            for (const auto& r : pqxx::nontransaction(c).exec(sql)) {
                std::vector<std::string> row;
                for (const auto& f : r) row.emplace_back(f.is_null() ? "" : f.c_str());
                rows.push_back(std::move(row));
            }
            return rows;
        }
        sqlite3* db = nullptr;
        // The file is opened read-only, so checks can't change the test database. Errors are
        // non-fatal expectations, and the st test in the loop makes a failed prepare yield no
        // rows.
        EXPECT_EQ(sqlite3_open_v2(m_options.dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                // sqlite3_column_text converts each value to text. A NULL value gives a null
                // pointer, stored as empty text.
                auto t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                row.emplace_back(t ? t : "");
            }
            rows.push_back(std::move(row));
        }
        // These also run after a failed open or prepare; SQLite accepts null handles in both
        // calls.
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }

    std::string scalar(const std::string& sql) {
        auto rows = query(sql);
        // Returns the first column of the first row, or empty text when nothing comes back. For
        // example, SELECT COUNT(*) on an empty table gives "0".
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }

    // A filled case record of the demonstration physician.
    static TCovid19 patient(const QString& cpf, const QString& crm = QStringLiteral("12345-SP")) {
        // Every field is filled. The comment text holds brackets, braces, quotes, a slash and a
        // newline, so any escaping fault in the JSON path shows up. The timestamp carries
        // milliseconds.
        TCovid19 r;
        r.SetCRM(crm);
        r.SetMedico(QStringLiteral("Dra. Demonstração da Silva"));
        r.SetMedicoSus(true);
        r.SetPacienteCpf(cpf);
        r.SetPaciente(QStringLiteral("João da Conceição"));
        r.SetDataNascimento(QStringLiteral("01/02/1980"));
        r.SetDiagnostico(QStringLiteral("EM"));
        r.SetUsavaDmdNataliz(true);
        r.SetMedic_conc_coment(QStringLiteral("texto com ]]} e \"aspas\" / barra\nlinha"));
        r.SetData_alteracao(Iso8601ToDateTime(QStringLiteral("2024-03-05T10:20:30.250Z")));
        return r;
    }

    static std::string json(const TCovid19& r) { return ObjectToJsonString(r).toStdString(); }

    // A physician's login bound to `crm`, made as the operator's command makes it.
    void addAccount(const std::string& user, const QString& crm, const std::string& password) {
        // Opens its own Registry on the same database the running server uses. Only HashPassword's
        // result is stored, never the password itself.
        Registry r(m_options.dbPath);
        ASSERT_TRUE(r.addAccount({user, crm.toStdString(), HashPassword(password)}));
    }

    QTemporaryDir m_dir;
    std::string m_pgDir, m_pgDatabase;
    LocalServerOptions m_options;
    std::ostringstream m_log;
    std::unique_ptr<LocalServer> m_server;
};
