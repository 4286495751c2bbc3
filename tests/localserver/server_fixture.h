#pragma once

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "localserver/local_server.h"
#include "records/covid19.h"
#include "records/json.h"

inline const std::string kResource = "/datasnap/rest/TwsdmCadastro/";

// A local server on a free loopback port with its database in a fresh folder.
class LocalServerTest : public ::testing::Test {
protected:
    static constexpr const char* kUser = "medico";
    static constexpr const char* kPassword = "c0rreta:com-dois-pontos";

    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_options.dbPath = m_dir.filePath("registry.sqlite").toStdString();
        m_options.user = kUser;
        m_options.password = kPassword;
        m_options.seedDemo = true;
        m_options.log = &m_log;
        startServer();
    }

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
        if (withAuth) c->set_basic_auth(kUser, kPassword);
        c->set_connection_timeout(10);
        c->set_read_timeout(30);
        return c;
    }

    // Every row of a query on the database file, each column as text.
    std::vector<std::vector<std::string>> query(const std::string& sql) {
        std::vector<std::vector<std::string>> rows;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open_v2(m_options.dbPath.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        while (st && sqlite3_step(st) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(st); ++i) {
                auto t = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
                row.emplace_back(t ? t : "");
            }
            rows.push_back(std::move(row));
        }
        sqlite3_finalize(st);
        sqlite3_close(db);
        return rows;
    }

    std::string scalar(const std::string& sql) {
        auto rows = query(sql);
        return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
    }

    // A filled case record of the demonstration physician.
    static TCovid19 patient(const QString& cpf, const QString& crm = QStringLiteral("12345-SP")) {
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

    QTemporaryDir m_dir;
    LocalServerOptions m_options;
    std::ostringstream m_log;
    std::unique_ptr<LocalServer> m_server;
};
