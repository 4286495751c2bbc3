// Start-up: the version check, the first clear, and the consent gate of tabs 2 to 7.
#include "tests/window/window_fixture.h"
#include "window/widgets.h"

#include <QFile>
#include <QTemporaryDir>
#include <optional>

#include "localserver/local_server.h"
#include "tests/support/test_certificates.h"

#include <QWheelEvent>

namespace {

// The text of the box shown when the version check finds a difference.
const QString kOutdated = QStringLiteral("Essa versão está desatualizada, faça o download novamente.");

struct StartupCase {
    const char* name;
    int status;           // 0: nobody listens
    std::string body;
    // Whether the outdated box must appear.
    bool outdatedMessage;
    // Whether the start-up must end the program instead of readying the window.
    bool terminates;
};

class StartupTest : public WindowFixture, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupTest, VersionCheckOutcome) {
    const StartupCase& c = GetParam();
    if (c.status == 0) {
        // Port 1 on the loopback address, where nobody listens, so the check fails at the
        // transport.
        Start("http://127.0.0.1:1");
    } else {
        server.onResource("GET", "Sistema/1", Reply(c.status, c.body));
        Start();
        // Start-up makes exactly one request, the version lookup.
        ASSERT_EQ(Targets(), std::vector<std::string>{"GET " + Resource("Sistema/1")});
    }
    // The label shows the build's own VK_VERSION, whatever the server answered.
    EXPECT_EQ(w<QLabel>("lblVersao")->text(), QStringLiteral("Versão: ") + QStringLiteral(VK_VERSION));
    QStringList expected;
    if (c.outdatedMessage) expected << kOutdated;
    EXPECT_EQ(modals.messages(), expected);
    if (c.outdatedMessage) {
        const ModalSeen& seen = modals.seen().first();
        EXPECT_EQ(seen.title, QStringLiteral("Versão desatualizada"));
        EXPECT_FALSE(seen.btn1Visible);
        EXPECT_TRUE(seen.btn2Visible);
        EXPECT_EQ(seen.btn2Text, QStringLiteral("Ok"));
    }
    if (c.terminates) {
        // terminated is set when the program asks to end, and here it must hold 0.
        EXPECT_EQ(terminated, 0);
        // Ended before the window was cleared or could take input.
        EXPECT_FALSE(form->Ready());
        // The serology date still has its starting text, which shows the first clear never ran.
        EXPECT_NE(w<TDateEdit>("data_coleta_covid19_sorologia")->text(), QString());
    } else {
        // Not ended: tab 0 is current and the first clear has run.
        EXPECT_FALSE(terminated.has_value());
        EXPECT_EQ(form->TabControl1->currentIndex(), 0);
        // The first clear empties the dates the form starts with.
        EXPECT_EQ(w<TDateEdit>("data_coleta_covid19_sorologia")->text(), QString());
        EXPECT_EQ(w<TDateEdit>("data_coleta_covid19_pcr")->text(), QString());
    }
    // No patient is held right after start-up, in either outcome.
    EXPECT_EQ(form->PacienteHeld(), nullptr);
}

// The version is compared exactly, so a trailing blank or a shorter string differs. A blocked
// answer ends the program even when the version matches, and then shows no box. A 503 and an HTML
// 404 show nothing, while a 404 whose body is a JSON object does show the outdated box.
INSTANTIATE_TEST_SUITE_P(
    Window, StartupTest,
    ::testing::Values(
        StartupCase{"Matches", 200, ScriptedServer::wrap(SistemaJson(VK_VERSION, false)), false, false},
        StartupCase{"DiffersNotBlocked", 200, ScriptedServer::wrap(SistemaJson("1.0.9", false)), true, false},
        StartupCase{"TrailingBlankDiffers", 200, ScriptedServer::wrap(SistemaJson(VK_VERSION " ", false)), true, false},
        StartupCase{"ShorterDiffers", 200, ScriptedServer::wrap(SistemaJson("1.1", false)), true, false},
        StartupCase{"DiffersBlocked", 200, ScriptedServer::wrap(SistemaJson("1.0.9", true)), true, true},
        StartupCase{"MatchesBlocked", 200, ScriptedServer::wrap(SistemaJson(VK_VERSION, true)), false, true},
        StartupCase{"Unreachable", 0, "", false, false},
        StartupCase{"ServerError503", 503, "{\"valor\":\"0\"}", false, false},
        StartupCase{"ClientErrorJsonObject", 404, "{\"error\":\"not here\"}", true, false},
        StartupCase{"ClientErrorHtml", 404, "<html>nope</html>", false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- the start-up waits for the window's first frame ----

struct FirstFrameCase {
    const char* name;
    bool drawn;  // false: the window is shown but paints nothing (as when minimised)
};

void PrintTo(const FirstFrameCase& c, std::ostream* os) { *os << c.name; }

class FirstFrameTest : public WindowFixture, public ::testing::WithParamInterface<FirstFrameCase> {};

// Notes whether the main window had been painted when the first other window showed.
class FirstWindowsSeen : public QObject {
public:
    // Set at the form's first paint and left true.
    bool formPainted = false;
    // Empty until some other top-level window shows. It then keeps whether the form had painted by
    // that moment, and later windows do not change it.
    std::optional<bool> paintedBeforeOtherWindow;
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only events of top-level widgets matter; all others pass through untouched.
        if (!watched->isWidgetType() || !static_cast<QWidget*>(watched)->isWindow()) return false;
        const bool isForm = watched->objectName() == QStringLiteral("Form_KLV_Covid19");
        if (isForm && event->type() == QEvent::Paint) formPainted = true;
        if (!isForm && event->type() == QEvent::Show && !paintedBeforeOtherWindow)
            paintedBeforeOtherWindow = formPainted;
        // Always false, so the filter never swallows an event.
        return false;
    }
};

// The start-up's first message (the settings problem, then the version check) comes
// over a window already on the screen; a window that paints nothing still starts.
TEST_P(FirstFrameTest, StartUpBeginsOnceTheWindowIsDrawnOrCannotBe) {
    FirstWindowsSeen seen;
    // Installed on the application, so it sees the events of every window, including message boxes
    // created later.
    qApp->installEventFilter(&seen);
    server.onResource("GET", "Sistema/1", Reply(200, ScriptedServer::wrap(SistemaJson(VK_VERSION, false))));
    ServerSettings settings = Settings(server.baseUrl());
    // A missing settings file at a path that does not exist makes the settings problem the first
    // message. The version matches, so that message is the only one.
    settings.problemKind = TSettingsProblem::Missing;
    settings.filePath = QStringLiteral("/nowhere/KLV-COVID19.ini");

    // Created directly rather than through Start, so updates can be turned off before the window
    // is first shown.
    form = std::make_unique<TForm_KLV_Covid19>(settings, options);
    // With updates disabled, the shown window paints nothing, standing for a window that cannot be
    // drawn.
    form->setUpdatesEnabled(GetParam().drawn);
    form->show();
    // Waits up to 20000 ms for the program to end or the window to become ready. NeverDrawn shows
    // the start-up does not hang waiting for a paint.
    EXPECT_TRUE(QTest::qWaitFor([&] { return terminated || form->Ready(); }, 20000));
    // Removed before seen leaves scope, so the application never calls a destroyed filter.
    qApp->removeEventFilter(&seen);

    EXPECT_FALSE(terminated.has_value());
    EXPECT_EQ(Targets(), std::vector<std::string>{"GET " + Resource("Sistema/1")});
    ASSERT_EQ(modals.seen().size(), 1);
    ASSERT_TRUE(seen.paintedBeforeOtherWindow.has_value());
    // Drawn: the form had painted before the message box showed. NeverDrawn: it had not, yet the
    // start-up went on.
    EXPECT_EQ(*seen.paintedBeforeOtherWindow, GetParam().drawn);
}

INSTANTIATE_TEST_SUITE_P(Window, FirstFrameTest,
                         ::testing::Values(FirstFrameCase{"Drawn", true}, FirstFrameCase{"NeverDrawn", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- a certificate the version check cannot accept ----

struct CertificateStartCase {
    const char* name;
    TestCertificates::Kind certificate;
    // true: the settings name the test authority, so a certificate it issued is trusted.
    bool privateAuthority;
    const char* shown;  // start of the one error box; nullptr: none
};

class CertificateStartTest : public WindowFixture, public ::testing::WithParamInterface<CertificateStartCase> {};

// EXPECT rather than ASSERT, so a file that fails to open is reported and read as empty text.
std::string ReadWhole(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll().toStdString();
}

TEST_P(CertificateStartTest, SaidOnceThenTheProgramGoesOn) {
    const CertificateStartCase& c = GetParam();
    // Static, so the certificates are made once and reused by every case of the suite.
    static TestCertificates certificates;
    static const bool made = certificates.Make();
    ASSERT_TRUE(made) << certificates.error().toStdString();
    // The registry's database lives in a temporary directory that is removed when dir goes out of
    // scope.
    QTemporaryDir dir;
    LocalServerOptions o;
    o.dbPath = dir.filePath(QStringLiteral("r.sqlite")).toStdString();
    o.password = "secret";
    o.user = "user";
    o.tlsCertificatePem = ReadWhole(certificates.certificate(c.certificate));
    o.tlsKeyPem = ReadWhole(certificates.key());
    // A local registry served over TLS with the case's certificate and the shared key.
    LocalServer registry(o);
    registry.start();

    ServerSettings s = Settings(registry.url());
    if (c.privateAuthority) s.ServerCACertificate = certificates.authority();
    StartWith(s);
    // The start goes on in every case: the window is ready and the program has not ended.
    EXPECT_TRUE(form->Ready());
    EXPECT_FALSE(terminated.has_value());
    if (!c.shown) {
        EXPECT_TRUE(modals.seen().isEmpty());
        return;
    }
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_EQ(modals.seen()[0].kind, QStringLiteral("error"));
    EXPECT_TRUE(modals.seen()[0].message.startsWith(QString::fromUtf8(c.shown))) << modals.seen()[0].message.toStdString();
    // The Portuguese sentence is followed by the transport's own failure text.
    EXPECT_TRUE(modals.seen()[0].message.contains(QStringLiteral("REST request failed: ")));
}

INSTANTIATE_TEST_SUITE_P(
    Window, CertificateStartTest,
    ::testing::Values(
        CertificateStartCase{"TrustedThroughThePrivateAuthority", TestCertificates::Valid, true, nullptr},
        CertificateStartCase{"UnknownAuthority", TestCertificates::Valid, false,
                             "O certificado do servidor foi emitido por uma autoridade certificadora"},
        CertificateStartCase{"WrongName", TestCertificates::WrongName, true,
                             "O certificado apresentado é de outro endereço"},
        CertificateStartCase{"Expired", TestCertificates::Expired, true, "O certificado do servidor está vencido"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- consent gate ----

class ConsentTest : public WindowFixture {
protected:
    // The version matches, so the start-up shows nothing, and the box log is cleared before each
    // test.
    void SetUp() override {
        server.onResource("GET", "Sistema/1", Reply(200, ScriptedServer::wrap(SistemaJson(VK_VERSION, false))));
        Start();
        modals.clear();
    }
};

TEST_F(ConsentTest, EveryTabWithoutConsentShowsTheMessageAndReturnsToTabOne) {
    // Tabs 1 to 6, every page after the consent tab, each tried from a fresh box log.
    for (int index = 1; index <= 6; ++index) {
        SCOPED_TRACE(index);
        modals.clear();
        // The page is taken before the click, so the focus check below looks inside the tab that
        // was refused.
        QWidget* page = form->TabControl1->widget(index);
        ClickTab(index);
        // The message and the return to tab 0 may come after the click's own events, so both are
        // waited for.
        ASSERT_TRUE(WaitFor([&] { return !modals.seen().isEmpty() && form->TabControl1->currentIndex() == 0; }));
        const ModalSeen& seen = modals.seen().first();
        EXPECT_EQ(seen.message, QStringLiteral("É necessário aceitar o termo antes de começar a preencher os dados."));
        EXPECT_EQ(seen.title, QStringLiteral("Termo de aceite"));
        EXPECT_FALSE(seen.btn1Visible);
        EXPECT_EQ(seen.btn2Text, QStringLiteral("Ok"));
        EXPECT_FALSE(page->isAncestorOf(Focused()));
    }
}

TEST_F(ConsentTest, WithConsentIdentificationFocusesCrmOthersKeepTheFocus) {
    auto* termo = w<QCheckBox>("termo_aceite");
    // Ticked as a user would, by a click on the box.
    PersonClick(termo);
    ASSERT_TRUE(termo->isChecked());

    ClickTab(1);
    // Opening the identification tab puts the focus in the CRM field.
    ASSERT_TRUE(WaitFor([&] { return Focused() == w<QLineEdit>("crm"); }));
    EXPECT_EQ(form->TabControl1->currentIndex(), 1);

    // A click on the tab of the page in use: the check passes and the focus stays put.
    form->TabControl1->setCurrentIndex(5);
    QWidget* field = w<QLineEdit>("res_per_infec_hemog_lt");
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::OtherFocusReason);
    // A click on the tab that is already current.
    ClickTab(5);
    Settle();
    EXPECT_EQ(form->TabControl1->currentIndex(), 5);
    EXPECT_EQ(Focused(), field);
    EXPECT_TRUE(modals.seen().isEmpty());
}

// Every way a user changes tabs goes through the consent check as a click does.
enum class Way { Click, RightArrowOnStrip, CtrlTab, CtrlPageDown, CtrlShiftTab, CtrlPageUp, WheelDown };

struct WayCase {
    const char* name;
    Way way;
    int reached;  // the tab index the way leads to from the consent tab
};

void PrintTo(const WayCase& c, std::ostream* os) { *os << c.name; }

class ConsentWayTest : public ConsentTest, public ::testing::WithParamInterface<WayCase> {
protected:
    // Done from the consent tab, with the focus where that way needs it.
    void Take(Way way) {
        QTabBar* bar = form->TabControl1->tabBar();
        QWidget* inPage = w<QCheckBox>("termo_aceite");
        switch (way) {
        case Way::Click:
            // A click reaches whichever tab the case names, 1 or 6.
            ClickTab(GetParam().reached);
            break;
        case Way::RightArrowOnStrip:
            // The right arrow on the focused tab strip moves to the next tab, 1.
            bar->setFocus(Qt::TabFocusReason);
            PersonKey(bar, Qt::Key_Right);
            break;
        case Way::CtrlTab:
            // The Ctrl key ways start with the focus on the consent box inside the page, not on
            // the strip.
            inPage->setFocus(Qt::TabFocusReason);
            PersonKey(inPage, Qt::Key_Tab, Qt::ControlModifier);
            break;
        case Way::CtrlPageDown:
            inPage->setFocus(Qt::TabFocusReason);
            PersonKey(inPage, Qt::Key_PageDown, Qt::ControlModifier);
            break;
        case Way::CtrlShiftTab:
            inPage->setFocus(Qt::TabFocusReason);
            // Ctrl+Shift+Tab arrives as Key_Backtab. From tab 0 it wraps to the last tab, 6, as
            // Ctrl+PageUp does.
            PersonKey(inPage, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case Way::CtrlPageUp:
            inPage->setFocus(Qt::TabFocusReason);
            PersonKey(inPage, Qt::Key_PageUp, Qt::ControlModifier);
            break;
        case Way::WheelDown: {
            // To the window, which hands it to the widget under the pointer as it does
            // with the platform's wheel events.
            const QPoint at = bar->mapTo(form.get(), bar->tabRect(0).center());
            // An angle delta of -120 is one wheel notch towards the user, which moves the strip to
            // the next tab, 1.
            QWheelEvent wheel(at, form->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(form->windowHandle(), &wheel);
            break;
        }
        }
        // Pending events run before the caller checks the result.
        Settle();
    }
};

TEST_P(ConsentWayTest, WithoutConsentMessageAndBackToTabOne) {
    Take(GetParam().way);
    ASSERT_TRUE(WaitFor([&] { return !modals.seen().isEmpty() && form->TabControl1->currentIndex() == 0; }));
    ASSERT_EQ(modals.seen().size(), 1);
    EXPECT_EQ(modals.seen().first().message,
              QStringLiteral("É necessário aceitar o termo antes de começar a preencher os dados."));
    // The focus is not left in the page the way tried to open.
    EXPECT_FALSE(form->TabControl1->widget(GetParam().reached)->isAncestorOf(Focused()));
}

TEST_P(ConsentWayTest, WithConsentTheTabOpensAsByAClick) {
    // Consent is given directly, without a click, before the way is taken.
    w<QCheckBox>("termo_aceite")->setChecked(true);
    Take(GetParam().way);
    Settle();
    EXPECT_EQ(form->TabControl1->currentIndex(), GetParam().reached);
    EXPECT_TRUE(modals.seen().isEmpty());
    // Only the identification tab moves the focus, to the CRM field, as a click does.
    if (GetParam().reached == 1) {
        EXPECT_TRUE(WaitFor([&] { return Focused() == w<QLineEdit>("crm"); }));
    }
}

// Ctrl+Shift+Tab and Ctrl+PageUp wrap from the first tab to tab 6. Every other way leads to tab 1,
// apart from the click on Comorbidades.
INSTANTIATE_TEST_SUITE_P(Window, ConsentWayTest,
                         ::testing::Values(WayCase{"Click", Way::Click, 1},
                                           WayCase{"ClickOnComorbidades", Way::Click, 6},
                                           WayCase{"RightArrowOnStrip", Way::RightArrowOnStrip, 1},
                                           WayCase{"CtrlTab", Way::CtrlTab, 1},
                                           WayCase{"CtrlPageDown", Way::CtrlPageDown, 1},
                                           WayCase{"CtrlShiftTabWrapsToTheLast", Way::CtrlShiftTab, 6},
                                           WayCase{"CtrlPageUpWrapsToTheLast", Way::CtrlPageUp, 6},
                                           WayCase{"WheelDown", Way::WheelDown, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// setCurrentIndex by the program passes the gate with no consent and no box, unlike every user way
// above.
TEST_F(ConsentTest, ProgramSwitchingTabsRunsNoCheck) {
    form->TabControl1->setCurrentIndex(1);
    Settle();
    EXPECT_EQ(form->TabControl1->currentIndex(), 1);
    EXPECT_TRUE(modals.seen().isEmpty());
}

}  // namespace
