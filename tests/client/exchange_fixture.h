/*
 * Shared pieces for the client exchange tests. Reply builds a scripted reply, SettingsFor points
 * server settings at a ScriptedServer with default credentials, and ExchangeTest gives each test a
 * fresh server plus a TRESTSet aimed at it.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "client/exchange.h"
#include "tests/support/scripted_server.h"

// Readable failure output for QString comparisons.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

inline ScriptedReply Reply(int status, std::string body, std::string contentType = "application/json") {
    ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

inline ServerSettings SettingsFor(const ScriptedServer& server, QString user = QStringLiteral("crm"),
                                  QString password = QStringLiteral("segredo")) {
    ServerSettings s;
    s.ServerBaseURL = QString::fromStdString(server.baseUrl());
    s.ServerUserName = std::move(user);
    s.ServerPassword = std::move(password);
    return s;
}

inline constexpr const char* kBase = "/datasnap/rest/TwsdmCadastro";

// A scripted server and the client set the window would own, pointed at it.
class ExchangeTest : public ::testing::Test {
protected:
    ScriptedServer server;
    // Declared after server because members are built in declaration order, so SettingsFor reads a
    // server that already exists.
    TRESTSet rest{SettingsFor(server)};

    LoggedRequest onlyRequest() const {
        const auto log = server.requests();
        EXPECT_EQ(log.size(), 1u);
        // If the log holds other than one entry, the test is marked failed but keeps running, and
        // an empty request is returned when nothing was logged.
        return log.empty() ? LoggedRequest{} : log.front();
    }
};
