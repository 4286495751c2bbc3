// A request that takes its time: the window keeps drawing, takes no input, shows the wait
// window past half a second, and "Cancelar" ends the request as a failed connection.
// Also the start-up reports: refused credentials and settings that cannot be used.
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QTemporaryDir>
#include <QTimer>

#include "client/settings.h"
#include "tests/window/test_road.h"
#include "tests/window/wait_watcher.h"
#include "ui/wait.h"
#include "tests/support/real_input.h"
#include "ui/busy.h"

namespace {

ScriptedReply NeverAnswers() {
    ScriptedReply r = Reply(200, "{}");
    r.delayMs = 600000;  // cut short when the server stops
    return r;
}

ScriptedReply Slow(int ms, std::string body, int status = 200) {
    ScriptedReply r = Reply(status, std::move(body));
    r.delayMs = ms;
    return r;
}

const auto kEveryWayToCancel =
    ::testing::Values(PressBy::Click, PressBy::Escape, PressBy::Space, PressBy::Enter);
const auto kNameOfTheWay = [](const auto& info) { return Name(info.param); };

const QString kCancelled = QStringLiteral("REST request failed: Cancelled by the user.");

// The first control of this kind a person can reach on the page shown.
template <class W>
W* FirstShown(QTabWidget* tabs) {
    for (W* found : tabs->currentWidget()->findChildren<W*>())
        if (found->isVisible() && found->isEnabled()) return found;
    ADD_FAILURE() << "nothing to click on the page shown";
    return nullptr;
}

// Presses "Enviar dados" on its tab through the window system.
class RealInputRoadFixture : public RoadFixture {
protected:
    void PressSendAsAPerson() {
        Activate();
        form->TabControl1->setCurrentIndex(6);
        Settle();
        ClickAsAPerson(w<QPushButton>("Button1"));
    }
};

class WaitTest : public RealInputRoadFixture {};

// Each wait is ended by each way a person cancels, through the window system.
class CancelWaitTest : public RealInputRoadFixture, public ::testing::WithParamInterface<PressBy> {
protected:
    // Space and Enter act on the focused button: the keys must have gone to "Cancelar".
    void ExpectKeysReachedCancel(const WaitWatcher& watcher) {
        if (GetParam() == PressBy::Space || GetParam() == PressBy::Enter) {
            EXPECT_TRUE(watcher.cancelFocused) << "\"Cancelar\" did not have the focus";
        }
    }
};

TEST_P(CancelWaitTest, SendKeepsEveryAnswerAndTheNextSendWorks) {
    StartReady();
    server.onResource("PUT", "JsonString", NeverAnswers());
    server.onResource("PUT", "JsonString", Reply(201, "{}"));
    server.onResource("PUT", "Cadastro", Reply(201, "{}"));
    Identify("SP123", QString::fromLatin1(kCpf));
    AnswerTheQuestionnaire(*form);
    const WindowPicture before = Picture(form.get());

    WaitWatcher watcher(form.get());
    watcher.cancel = GetParam();
    watcher.duringWait = [&] {
        // Input to the main window during the wait goes nowhere: no typing, no second press of "Enviar dados".
        if (auto* field = FirstShown<QLineEdit>(form->TabControl1)) TypeAsAPerson(field, QStringLiteral("XYZ"));
        ClickAsAPerson(w<QPushButton>("Button1"));
    };
    PressSendAsAPerson();
    Settle();
    ExpectKeysReachedCancel(watcher);

    EXPECT_EQ(watcher.texts, QStringList{QStringLiteral("Enviando os dados…")});
    EXPECT_FALSE(watcher.elapsedShown.isEmpty());
    EXPECT_EQ(Targets(), std::vector<std::string>{"PUT " + Resource("JsonString")});
    const std::vector<ModalSeen> errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].message.endsWith(QStringLiteral("\n\n") + kCancelled)) << errors[0].message.toStdString();
    EXPECT_TRUE(errors[0].message.startsWith(QStringLiteral("O pedido ao servidor foi cancelado.")));
    EXPECT_EQ(Differences(before, Picture(form.get())), "");
    EXPECT_EQ(form->PacienteHeld(), nullptr);
    EXPECT_EQ(form->findChild<TfrmAguarde*>(), nullptr);

    modals.clear();
    server.clearLog();
    PressSendAsAPerson();
    EXPECT_EQ(Targets(), (std::vector<std::string>{"PUT " + Resource("JsonString"), "PUT " + Resource("Cadastro")}));
    EXPECT_EQ(modals.messages(), QStringList{QStringLiteral("Registro incluído com sucesso!")});
    ExpectReadyForTheNextPatient(QStringLiteral("SP123"));
}

TEST_P(CancelWaitTest, LookupShowsTheErrorAndKeepsThePatientChosen) {
    StartReady();
    server.onResource("GET", "Cadastro/123.456.789-09", NeverAnswers());
    WaitWatcher watcher(form.get());
    watcher.cancel = GetParam();
    Activate();
    form->TabControl1->setCurrentIndex(1);
    Settle();
    auto* cpf = w<QLineEdit>("paciente_cpf");
    TypeAsAPerson(cpf, QString::fromLatin1(kCpf));
    ClickAsAPerson(w<QLineEdit>("nome_paciente"));
    ASSERT_TRUE(WaitFor([&] { return !Errors().empty(); }));
    ExpectKeysReachedCancel(watcher);
    EXPECT_EQ(watcher.texts, QStringList{QStringLiteral("Consultando o paciente…")});
    EXPECT_TRUE(Errors()[0].message.endsWith(kCancelled)) << Errors()[0].message.toStdString();
    EXPECT_FALSE(cpf->isEnabled());
    EXPECT_TRUE(w<QPushButton>("btnCancelar")->isEnabled());
    EXPECT_EQ(cpf->text(), QString::fromLatin1(kCpf));
}

TEST_P(CancelWaitTest, VersionCheckDrawsTheConsentTabAndGoesOnSilently) {
    server.onResource("GET", "Sistema/1", NeverAnswers());
    // The program's own time-outs.
    form = std::make_unique<TForm_KLV_Covid19>(Settings(server.baseUrl()),
                                               TFormOptions{.Terminate = [this](int status) { terminated = status; }});
    WaitWatcher watcher(form.get());
    watcher.cancel = GetParam();
    form->show();
    // Well before the client's own time-out of 30 s.
    ASSERT_TRUE(WaitFor([&] { return form->Ready(); }, 10000));
    ExpectKeysReachedCancel(watcher);
    EXPECT_EQ(watcher.texts, QStringList{QStringLiteral("Verificando a versão…")});
    EXPECT_TRUE(watcher.mainWindowVisible);
    EXPECT_EQ(watcher.mainWindowTab, 0);
    EXPECT_TRUE(modals.seen().isEmpty());
    EXPECT_FALSE(terminated.has_value());
    EXPECT_EQ(form->TabControl1->currentIndex(), 0);
}

INSTANTIATE_TEST_SUITE_P(Window, CancelWaitTest, kEveryWayToCancel, kNameOfTheWay);

// Before the wait window appears, everything a person does to the main window is
// dropped: clicks (which would also move the focus), keys on the focused
// "Enviar dados", a change of tab, the window's close.
TEST_F(WaitTest, InputBeforeTheWaitWindowReachesNothing) {
    options.showAfterMs = 600000;  // no wait window: the input is the window's alone
    StartReady();
    server.onResource("PUT", "JsonString", Slow(800, "{}", 500));
    Identify("SP123", QString::fromLatin1(kCpf));
    AnswerTheQuestionnaire(*form);
    const WindowPicture before = Picture(form.get());

    auto* send = w<QPushButton>("Button1");
    QPointer<QWidget> focusAfterInput;
    bool closed = true;
    bool acted = false;
    QTimer during;
    QObject::connect(&during, &QTimer::timeout, [&] {
        if (acted || !IsBusy()) return;
        acted = true;
        auto* box = FirstShown<QCheckBox>(form->TabControl1);
        auto* field = FirstShown<QLineEdit>(form->TabControl1);
        if (!box || !field) return;
        ClickAsAPerson(box);
        TypeAsAPerson(field, QStringLiteral("XYZ"));
        focusAfterInput = form->focusWidget();
        for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) QTest::keyClick(form->windowHandle(), key);
        QTabBar* bar = form->TabControl1->tabBar();
        QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {}, bar->mapTo(form.get(), bar->tabRect(1).center()));
        closed = form->windowHandle()->close();
    });
    during.start(5);
    PressSendAsAPerson();
    Settle();

    ASSERT_TRUE(acted);
    EXPECT_EQ(focusAfterInput, send);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->TabControl1->currentIndex(), 6);
    EXPECT_EQ(Targets(), std::vector<std::string>{"PUT " + Resource("JsonString")});
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Differences(before, Picture(form.get())), "");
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
    TypeAsAPerson(crm, QStringLiteral("sp123"));
    ClickAsAPerson(w<QLineEdit>("nome_paciente"));

    ASSERT_TRUE(WaitFor([&] { return Focused() == w<QLineEdit>("paciente_cpf"); }));
    EXPECT_EQ(watcher.texts, QStringList{QStringLiteral("Consultando o médico…")});
    EXPECT_EQ(w<QLineEdit>("medico")->text(), QStringLiteral("Dra. Ana"));
    Settle();
    EXPECT_EQ(Targets(), std::vector<std::string>{"GET " + Resource("Medico/SP123")});
    EXPECT_TRUE(modals.seen().isEmpty());
    EXPECT_EQ(form->PacienteHeld(), nullptr);
}

// ---- start-up ----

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
    QStringList lines;  // whole lines of the message, %1 standing for the file's path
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
    // Each line that names the file must be drawn on one line, and the text can be selected.
    QStringList unwrapped;
    bool selectable = false;
    modals.setInspector([&](QWidget* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        if (!label) return;
        selectable = label->textInteractionFlags().testFlag(Qt::TextSelectableByMouse);
        const QFontMetrics metrics(label->font());
        for (const QString& line : label->text().split(u'\n'))
            if (line.contains(path) && metrics.horizontalAdvance(line) <= label->contentsRect().width())
                unwrapped << line;
    });
    const ServerSettings settings = LoadServerSettings(path);
    StartWith(settings);
    ASSERT_EQ(modals.seen().size(), 1);
    const QString shown = modals.seen()[0].message;
    EXPECT_EQ(modals.seen()[0].kind, QStringLiteral("error"));
    // The configuration program comes first; Portuguese only (not the check's own English words).
    EXPECT_TRUE(shown.startsWith(QStringLiteral("Abra o programa “Configurar servidor”"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("VaskarolConfigurar")));
    EXPECT_FALSE(shown.contains(settings.problem));
    EXPECT_FALSE(shown.contains(QStringLiteral("settings file")));
    const QStringList shownLines = shown.split(u'\n');
    EXPECT_TRUE(shownLines.contains(path)) << shown.toStdString();
    for (const QString& line : c.lines)
        EXPECT_TRUE(shownLines.contains(line.arg(path))) << line.toStdString() << " in " << shown.toStdString();
    EXPECT_TRUE(selectable);
    EXPECT_EQ(unwrapped.size(), shown.count(path)) << unwrapped.join(u'|').toStdString();
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(form->Ready());
    EXPECT_FALSE(terminated.has_value());
}

const auto kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

INSTANTIATE_TEST_SUITE_P(
    Window, SettingsProblemTest,
    ::testing::Values(
        SettingsCase{"Missing", nullptr, {}, {"O arquivo de configurações não existe:"}},
        SettingsCase{"NoServerBaseURL", "[General]\nServerUserName=medico\nServerPassword=x\n", kOwnerOnly,
                     {"O arquivo de configurações não informa o endereço do servidor (chave ServerBaseURL):"}},
        SettingsCase{"OpenToOthers", "[General]\nServerBaseURL=BASE\nServerUserName=medico\nServerPassword=x\n",
                     kOwnerOnly | QFileDevice::ReadGroup | QFileDevice::ReadOther, {"chmod 600 %1"}},
        SettingsCase{"CredentialsInTheAddress",
                     "[General]\nServerBaseURL=http://medico:x@127.0.0.1:1\nServerUserName=medico\n", kOwnerOnly,
                     {"O endereço do servidor no arquivo de configurações (chave ServerBaseURL) contém usuário ou "
                      "senha (usuário:senha@); por segurança, ele não foi usado. Ponha o usuário e a senha em "
                      "ServerUserName e ServerPassword:"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
