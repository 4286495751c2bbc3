// A request that takes its time: the window keeps drawing, takes no input, shows the wait
// window past half a second, and "Cancelar" ends the request as a failed connection.
// Also the start-up reports: refused credentials and settings that cannot be used.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include "server/settings.h"
#include "tests/window/test_road.h"
#include "window/wait.h"

namespace {

// Watches for the wait window from a timer (the test's own code is blocked inside the
// handler that waits), records what it shows, and acts on it once.
class WaitWatcher : public QObject {
public:
    // Runs once, while the wait window is up; then "Cancelar" is pressed if `cancel`.
    std::function<void()> duringWait;
    bool cancel = false;

    QStringList texts;  // what was awaited, per wait window seen
    QString elapsedShown;
    bool mainWindowVisible = false;
    int mainWindowTab = -1;

    explicit WaitWatcher(QWidget* mainWindow) : m_main(mainWindow) {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }

private:
    void poll() {
        auto* dialog = m_main->findChild<TfrmAguarde*>(QStringLiteral("frmAguarde"));
        if (!dialog || !dialog->isVisible() || dialog == m_last) return;
        m_last = dialog;
        texts << dialog->lblAguarde->text();
        elapsedShown = dialog->lblTempo->text();
        mainWindowVisible = m_main->isVisible();
        if (auto* tabs = m_main->findChild<QTabWidget*>(QStringLiteral("TabControl1"))) mainWindowTab = tabs->currentIndex();
        if (duringWait) duringWait();
        if (cancel) dialog->btnCancelarPedido->click();
    }
    QWidget* m_main;
    QTimer m_timer;
    QPointer<TfrmAguarde> m_last;
};

ScriptedReply NeverAnswers() {
    ScriptedReply r = Reply(200, "{}");
    r.delayMs = 600000;  // cut short when the server stops
    return r;
}

ScriptedReply Slow(int ms, std::string body) {
    ScriptedReply r = Reply(200, std::move(body));
    r.delayMs = ms;
    return r;
}

class WaitTest : public RoadFixture {};

TEST_F(WaitTest, CancelledSendKeepsEveryAnswerAndTheNextSendWorks) {
    StartReady();
    server.onResource("PUT", "JsonString", NeverAnswers());
    server.onResource("PUT", "JsonString", Reply(201, "{}"));
    server.onResource("PUT", "Cadastro", Reply(201, "{}"));
    Identify("SP123", QString::fromLatin1(kCpf));
    AnswerEverything(*form);
    const WindowPicture before = Picture(form.get());

    WaitWatcher watcher(form.get());
    watcher.cancel = true;
    watcher.duringWait = [&] {
        // Input during the wait goes nowhere: no typing, no second press of "Enviar dados".
        QTest::keyClicks(w<QLineEdit>("nome_paciente"), "XYZ");
        QTest::mouseClick(w<QPushButton>("Button1"), Qt::LeftButton);
    };
    PressSend();
    Settle();

    EXPECT_EQ(watcher.texts, QStringList{QStringLiteral("Enviando os dados…")});
    EXPECT_FALSE(watcher.elapsedShown.isEmpty());
    EXPECT_EQ(Targets(), std::vector<std::string>{"PUT " + Resource("JsonString")});
    const std::vector<ModalSeen> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].message.endsWith(QStringLiteral("\n\nREST request failed: Cancelled by the user.")))
        << errors[0].message.toStdString();
    EXPECT_TRUE(errors[0].message.startsWith(QStringLiteral("O pedido ao servidor foi cancelado.")));
    EXPECT_EQ(Differences(before, Picture(form.get())), "");
    EXPECT_EQ(form->Paciente, nullptr);
    EXPECT_EQ(form->findChild<TfrmAguarde*>(), nullptr);

    modals.clear();
    server.clearLog();
    PressSend();
    EXPECT_EQ(Targets(), (std::vector<std::string>{"PUT " + Resource("JsonString"), "PUT " + Resource("Cadastro")}));
    EXPECT_EQ(modals.messages(), QStringList{QStringLiteral("Registro incluído com sucesso!")});
    ExpectReadyForTheNextPatient(QStringLiteral("SP123"));
}

// The deferred focus of a lookup still lands after its handler, and the focus moves
// of the wait window coming and going are nobody leaving the CRM field.
TEST_F(WaitTest, SlowLookupKeepsTheDeferredFocusAndTheExitRules) {
    StartReady();
    server.onResource("GET", "Medico/SP123", Slow(1500, ScriptedServer::wrap(R"({"id":3,"crmuf":"SP123","medico":"Dra. Ana"})")));
    WaitWatcher watcher(form.get());
    Activate();
    form->TabControl1->setCurrentIndex(1);
    Settle();
    auto* crm = w<QLineEdit>("crm");
    crm->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(crm, "sp123");
    LeaveByClicking(crm, w<QLineEdit>("nome_paciente"));

    ASSERT_TRUE(WaitFor([&] { return Focused() == w<QLineEdit>("paciente_cpf"); }));
    EXPECT_EQ(watcher.texts, QStringList{QStringLiteral("Consultando o médico…")});
    EXPECT_EQ(w<QLineEdit>("medico")->text(), QStringLiteral("Dra. Ana"));
    Settle();
    EXPECT_EQ(Targets(), std::vector<std::string>{"GET " + Resource("Medico/SP123")});
    EXPECT_TRUE(modals.seen().isEmpty());
    EXPECT_EQ(form->Paciente, nullptr);
}

TEST_F(WaitTest, CancelledLookupShowsTheErrorAndKeepsThePatientChosen) {
    StartReady();
    server.onResource("GET", "Cadastro/123.456.789-09", NeverAnswers());
    WaitWatcher watcher(form.get());
    watcher.cancel = true;
    Activate();
    form->TabControl1->setCurrentIndex(1);
    Settle();
    auto* cpf = w<QLineEdit>("paciente_cpf");
    cpf->setText(QString::fromLatin1(kCpf));
    LeaveByClicking(cpf, w<QLineEdit>("nome_paciente"));
    ASSERT_TRUE(WaitFor([&] { return !Errors().empty(); }));
    EXPECT_EQ(watcher.texts, QStringList{QStringLiteral("Consultando o paciente…")});
    EXPECT_TRUE(Errors()[0].message.endsWith(QStringLiteral("REST request failed: Cancelled by the user.")));
    EXPECT_FALSE(cpf->isEnabled());
    EXPECT_TRUE(w<QPushButton>("btnCancelar")->isEnabled());
    EXPECT_EQ(cpf->text(), QString::fromLatin1(kCpf));
}

// ---- start-up ----

TEST_F(WaitTest, VersionCheckDrawsTheConsentTabAndCancelGoesOnSilently) {
    server.onResource("GET", "Sistema/1", NeverAnswers());
    form = std::make_unique<TForm_KLV_Covid19>(Settings(server.baseUrl()));
    WaitWatcher watcher(form.get());
    watcher.cancel = true;
    form->Terminate = [this](int status) { terminated = status; };
    form->show();
    ASSERT_TRUE(WaitFor([&] { return form->Ready(); }));
    EXPECT_EQ(watcher.texts, QStringList{QStringLiteral("Verificando a versão…")});
    EXPECT_TRUE(watcher.mainWindowVisible);
    EXPECT_EQ(watcher.mainWindowTab, 0);
    EXPECT_TRUE(modals.seen().isEmpty());
    EXPECT_FALSE(terminated.has_value());
    EXPECT_EQ(form->TabControl1->currentIndex(), 0);
}

struct AuthCase {
    const char* name;
    int status;
    std::string body;
    const char* statusLine;
};

class AuthRefusedTest : public WindowFixture, public ::testing::WithParamInterface<AuthCase> {};

// A wrong password is not an outdated version: the error box says what was refused.
TEST_P(AuthRefusedTest, SaysTheCredentialsWereRefusedAndGoesOn) {
    const AuthCase& c = GetParam();
    server.onResource("GET", "Sistema/1", Reply(c.status, c.body));
    Start();
    ASSERT_EQ(modals.seen().size(), 1);
    const ModalSeen& seen = modals.seen()[0];
    EXPECT_EQ(seen.kind, QStringLiteral("error"));
    EXPECT_TRUE(seen.message.startsWith(QStringLiteral("O servidor recusou o nome de usuário ou a senha.")))
        << seen.message.toStdString();
    EXPECT_TRUE(seen.message.endsWith(QStringLiteral("\n\n") + QString::fromLatin1(c.statusLine) + u'.'));
    EXPECT_FALSE(terminated.has_value());
    EXPECT_TRUE(form->Ready());
    EXPECT_EQ(form->TabControl1->currentIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Window, AuthRefusedTest,
    ::testing::Values(AuthCase{"Html401", 401, "<html>Unauthorized</html>", "HTTP/1.1 401 Unauthorized"},
                      AuthCase{"JsonObject401", 401, R"({"error":"senha"})", "HTTP/1.1 401 Unauthorized"},
                      AuthCase{"JsonObject403", 403, R"({"valor":"1.1.0"})", "HTTP/1.1 403 Forbidden"}),
    [](const auto& info) { return std::string(info.param.name); });

struct SettingsCase {
    const char* name;
    const char* content;  // nullptr: no file
    QFileDevice::Permissions permissions;
    QStringList mentions;  // besides the file's path
};

class SettingsProblemTest : public WindowFixture, public ::testing::WithParamInterface<SettingsCase> {};

TEST_P(SettingsProblemTest, ReportedOnceAtStartUpThenGoesOn) {
    const SettingsCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("KLV-COVID19.ini"));
    if (c.content) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(c.content).replace("BASE", QByteArray::fromStdString(server.baseUrl())));
        f.close();
        ASSERT_TRUE(f.setPermissions(c.permissions));
    }
    StartWith(LoadServerSettings(path));
    ASSERT_EQ(modals.seen().size(), 1);
    const QString shown = modals.seen()[0].message;
    EXPECT_EQ(modals.seen()[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("O arquivo de configurações ") + path)) << shown.toStdString();
    for (const QString& m : c.mentions) EXPECT_TRUE(shown.contains(m)) << m.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("VaskarolConfigurar")));
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(form->Ready());
    EXPECT_FALSE(terminated.has_value());
}

const auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

INSTANTIATE_TEST_SUITE_P(
    Window, SettingsProblemTest,
    ::testing::Values(
        SettingsCase{"Missing", nullptr, {}, {"ServerBaseURL", "chmod 600"}},
        SettingsCase{"NoServerBaseURL", "[General]\nServerUserName=medico\nServerPassword=x\n", kOwnerOnly,
                     {"ServerBaseURL", "chmod 600"}},
        SettingsCase{"OpenToOthers", "[General]\nServerBaseURL=BASE\nServerUserName=medico\nServerPassword=x\n",
                     kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther, {"chmod 600", "senha"}},
        SettingsCase{"CredentialsInTheAddress",
                     "[General]\nServerBaseURL=http://medico:x@127.0.0.1:1\nServerUserName=medico\n", kOwnerOnly,
                     {"ServerBaseURL", "usuário:senha@", "ServerUserName"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
