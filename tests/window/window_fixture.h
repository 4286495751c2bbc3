#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <memory>
#include <optional>

#include "tests/support/modal_answerer.h"
#include "tests/support/person.h"
#include "tests/support/scripted_server.h"
#include "window/form.h"

inline std::string SistemaJson(const std::string& valor, bool bloqueia) {
    return "{\"valor\":\"" + valor + "\",\"bloqueia_versao_anterior\":" + (bloqueia ? "true" : "false") + "}";
}

inline ScriptedReply Reply(int status, std::string body) {
    ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

// A fresh window against a scripted server; modal windows are answered by `modals`.
class WindowFixture : public ::testing::Test {
protected:
    ScriptedServer server;
    ModalAnswerer modals;
    std::unique_ptr<TForm_KLV_Covid19> form;
    std::optional<int> terminated;
    // What the window is built with: short time-outs, and a blocked version recorded
    // instead of ending the tests. A test may change them before it starts the window.
    TFormOptions options{.connectTimeoutMs = 5000,
                         .replyTimeoutMs = 5000,
                         .Terminate = [this](int status) { terminated = status; }};

    ServerSettings Settings(const std::string& baseUrl) const {
        ServerSettings s;
        s.ServerBaseURL = QString::fromStdString(baseUrl);
        s.ServerUserName = QStringLiteral("user");
        s.ServerPassword = QStringLiteral("secret");
        return s;
    }

    // Builds the window and shows it; returns once the start-up has run.
    void Start(const std::string& baseUrl = {}) {
        StartWith(Settings(baseUrl.empty() ? server.baseUrl() : baseUrl));
    }
    void StartWith(const ServerSettings& settings) {
        form = std::make_unique<TForm_KLV_Covid19>(settings, options);
        form->show();
        QApplication::setActiveWindow(form.get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return terminated || form->Ready(); }, 20000));
        QCoreApplication::processEvents();
    }

    // A started window with the version accepted and the consent given.
    void StartReady() {
        server.onResource("GET", "Sistema/1", Reply(200, ScriptedServer::wrap(SistemaJson(VK_VERSION, false))));
        Start();
        w<QCheckBox>("termo_aceite")->setChecked(true);
        modals.clear();
        server.clearLog();
    }

    template <class W>
    W* w(const char* name) const {
        W* found = form->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Lets queued calls (exit handlers, ForceFocus, tab clicks) run until `done`.
    template <class P>
    bool WaitFor(P done, int ms = 10000) {
        return QTest::qWaitFor(done, ms);
    }
    void Settle() {
        for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    }

    // The window's focus widget: where the focus is, or where it returns once a
    // message window has closed (the offscreen platform may not reactivate the window).
    QWidget* Focused() const { return form->focusWidget(); }

    // A click on the tab strip, through the window as the mouse sends it.
    void ClickTab(int index) {
        QTabBar* bar = form->TabControl1->tabBar();
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                          bar->mapTo(form.get(), bar->tabRect(index).center()));
        Settle();
    }

    // Gives the focus to `from` as a click does, then clicks `to`: the user leaves `from`.
    void LeaveByClicking(QWidget* from, QWidget* to) {
        from->setFocus(Qt::MouseFocusReason);
        PersonClick(to);
        Settle();
    }

    static std::string Resource(const std::string& r) { return "/datasnap/rest/TwsdmCadastro/" + r; }
    std::vector<std::string> Targets() const {
        std::vector<std::string> t;
        for (const LoggedRequest& r : server.requests()) t.push_back(r.method + " " + r.target);
        return t;
    }
};
