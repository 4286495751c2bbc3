// The configuration window against the real local server, through its widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include <sys/stat.h>

#include "configure/config_window.h"
#include "configure/settings_writer.h"
#include "client/settings.h"
#include "tests/support/closed_address.h"
#include "tests/support/real_input.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certificates.h"

namespace {

// Credentials the suite's server is started with. Cases that expect acceptance type this pair,
// while refused cases type a different password with the same user.
const QString kUser = QStringLiteral("medico");
const QString kPassword = QStringLiteral("s3nha-do-servidor");

// One VaskarolLocalServer for the whole suite, started as the package starts it.
class LocalServerProcess {
public:
    // Holds the password file and the registry.sqlite file passed as --db. Both go away when the
    // object is destroyed.
    QTemporaryDir dir;
    QProcess process;
    // Set by Start from the server's first output line, and empty until Start succeeds.
    QString url;  // "http://127.0.0.1:PORT"

    // Writes the password file and starts the server with --port 0, adding any extra arguments. It
    // then waits up to 20 seconds for a first line on standard output and returns true only if
    // that line begins "listening on ". The port is read back from that line, not chosen here.
    bool Start(const QStringList& extra = {}) {
        const QString program = QDir(QCoreApplication::applicationDirPath())
                                    .absoluteFilePath(QStringLiteral("../localserver/VaskarolLocalServer"));
        QFile pw(dir.filePath(QStringLiteral("password")));
        if (!pw.open(QIODevice::WriteOnly)) return false;
        pw.write(kPassword.toUtf8() + '\n');
        pw.close();
        pw.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        process.setProgram(program);
        process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                                         dir.filePath(QStringLiteral("registry.sqlite")), QStringLiteral("--user"),
                                         kUser, QStringLiteral("--password-file"), pw.fileName()} +
                             extra);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        QDeadlineTimer deadline(20000);
        // The loop ends on a complete line, on the deadline, or when the process exits. If the
        // process exits first, readLine gives nothing and Start returns false.
        while (!process.canReadLine() && !deadline.hasExpired() && process.state() != QProcess::NotRunning)
            process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("listening on "))) return false;
        url = line.mid(13);
        return true;
    }
    // Asks the server to stop, and kills it if it has not ended within 10 seconds.
    ~LocalServerProcess() {
        process.terminate();
        if (!process.waitForFinished(10000)) process.kill();
    }
};

// Masks with 07777 so the result compares directly with 0600 or 0700. A failing stat is a test
// failure, and the zero-initialised struct then gives 0.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Answers the question "save anyway?" with a chosen button and records it.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(QString button) : QuestionAnswerer(QStringList{std::move(button)}) {}
    // Presses whichever of `buttons` the question shows.
    explicit QuestionAnswerer(QStringList buttons) : m_buttons(std::move(buttons)) {
        // Every 20 ms, checks for a visible modal message box and records its text. It then clicks
        // the first button whose text is in m_buttons, or fails the test and closes the box so the
        // click never hangs. A timer is needed because the box runs its own event loop inside the
        // click that raised it, so the test body only resumes once the box is gone.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            asked.append(box->text());
            for (QAbstractButton* b : box->buttons())
                if (m_buttons.contains(b->text())) return ClickAsAPerson(b);
            ADD_FAILURE() << "no button " << m_buttons.join(u'|').toStdString();
            box->close();
        });
        m_timer.start(20);
    }
    QStringList asked;

private:
    QStringList m_buttons;
    QTimer m_timer;
};

// One server for the whole suite, but each test gets its own temporary home, so the settings file
// always starts out absent.
class ConfigureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new LocalServerProcess;
        // If the server does not start, its standard error goes into the failure message.
        ASSERT_TRUE(server->Start()) << server->process.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static LocalServerProcess* server;

    QTemporaryDir home;
    // The file sits in folders that do not exist yet. Saving must create them with mode 0700, and
    // "Testar" must create neither.
    QString SettingsPath() const { return home.filePath(QStringLiteral("config/Vaskarol/KLV-COVID19.ini")); }

    std::unique_ptr<ServerConfigWindow> Open() {
        auto w = std::make_unique<ServerConfigWindow>(SettingsPath());
        // Limits how long the window waits on each request in these tests.
        w->timeoutMs = 5000;
        w->show();
        return w;
    }
    static void Fill(ServerConfigWindow& w, const QString& address, const QString& user, const QString& password) {
        // Clears every field first, so typed text replaces values the window loaded from an
        // existing file instead of being appended to them.
        for (QLineEdit* e : {w.endereco, w.usuario, w.senha}) e->clear();
        TypeAsAPerson(w.endereco, address);
        TypeAsAPerson(w.usuario, user);
        TypeAsAPerson(w.senha, password);
    }
};
LocalServerProcess* ConfigureTest::server = nullptr;

// What one click on "Salvar" gives for each kind of answer.
struct SaveCase {
    const char* name;
    // Selects how ResultAndFile builds the address: the registry URL with "/" or "/outro", a
    // closed address, a host without a scheme, or the URL with credentials inside.
    enum Where { Server, ServerWrongPath, Closed, NotHttp, WithCredentials } where;
    QString password;
    QString answer;     // the button pressed if the window asks whether to save anyway
    bool asks;          // whether it asks
    QString result;     // start of the result line
    QString technical;  // start of the technical line
    // Whether the settings file must exist after the click.
    bool written;
};

class SaveTest : public ConfigureTest, public ::testing::WithParamInterface<SaveCase> {};

// Types the case's address and password, clicks "Salvar" with the answerer running, and checks the
// result and detail lines, the number of questions and that the window is usable again. When the
// file must be written, it also checks the file and folder modes and the values read back.
TEST_P(SaveTest, ResultAndFile) {
    const SaveCase& c = GetParam();
    QString address;
    switch (c.where) {
    case SaveCase::Server: address = server->url + QStringLiteral("/"); break;
    case SaveCase::ServerWrongPath: address = server->url + QStringLiteral("/outro"); break;
    case SaveCase::Closed: address = ClosedAddress(); break;
    case SaveCase::NotHttp: address = QStringLiteral("registro.exemplo.org.br"); break;
    case SaveCase::WithCredentials:
        address = server->url;
        address.insert(address.indexOf(QLatin1String("//")) + 2, kUser + u':' + kPassword + u'@');
        break;
    }
    auto w = Open();
    Fill(*w, address, kUser, c.password);
    // Created before the click, because any question comes up while the click is still being
    // handled.
    QuestionAnswerer answerer(c.answer);
    ClickAsAPerson(w->btnSalvar);

    EXPECT_TRUE(w->lblResultado->text().startsWith(c.result)) << w->lblResultado->text().toStdString();
    EXPECT_TRUE(w->lblDetalhe->text().startsWith(c.technical)) << w->lblDetalhe->text().toStdString();
    // At most one question per click. When there is one, its text begins like the result line.
    EXPECT_EQ(answerer.asked.size(), c.asks ? 1 : 0);
    if (c.asks && !answerer.asked.isEmpty()) {
        EXPECT_TRUE(answerer.asked[0].startsWith(c.result));
    }
    // The window must accept input again whatever the request ended with.
    EXPECT_TRUE(w->isEnabled());

    ASSERT_EQ(QFileInfo::exists(SettingsPath()), c.written);
    if (!c.written) return;
    EXPECT_EQ(ModeOf(SettingsPath()), 0600u);
    EXPECT_EQ(ModeOf(QFileInfo(SettingsPath()).absolutePath()), 0700u);
    const ServerSettings read = LoadServerSettings(SettingsPath());
    EXPECT_EQ(read.problem, QString());
    EXPECT_EQ(read.ServerBaseURL, address.chopped(address.endsWith(u'/') ? 1 : 0));
    EXPECT_EQ(read.ServerUserName, kUser);
    EXPECT_EQ(read.ServerPassword, c.password);
}

// Each row gives the address kind, typed password, button to press if asked, whether a question
// comes, the result and detail prefixes, and whether the file is written. The two
// malformed-address rows expect an empty detail prefix, which any detail text starts with.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, SaveTest,
    ::testing::Values(
        SaveCase{"GoodPassword", SaveCase::Server, kPassword, {}, false,
                 QStringLiteral("O servidor respondeu e aceitou o usuário e a senha. Configuração gravada em"),
                 QStringLiteral("HTTP/1.1 200"), true},
        SaveCase{"RefusedPasswordNotSaved", SaveCase::Server, QStringLiteral("errada"), QStringLiteral("Não salvar"),
                 true, QStringLiteral("O servidor respondeu, mas recusou o usuário ou a senha."),
                 QStringLiteral("HTTP/1.1 401"), false},
        SaveCase{"RefusedPasswordSavedAnyway", SaveCase::Server, QStringLiteral("errada"),
                 QStringLiteral("Salvar mesmo assim"), true,
                 QStringLiteral("O servidor respondeu, mas recusou o usuário ou a senha."),
                 QStringLiteral("HTTP/1.1 401"), true},
        SaveCase{"NotTheRegistry", SaveCase::ServerWrongPath, kPassword, QStringLiteral("Não salvar"), true,
                 QStringLiteral("O servidor respondeu, mas não como o servidor do registro."),
                 QStringLiteral("HTTP/1.1 404"), false},
        SaveCase{"Unreachable", SaveCase::Closed, kPassword, QStringLiteral("Não salvar"), true,
                 QStringLiteral("O servidor não respondeu."), QStringLiteral("REST request failed: "), false},
        SaveCase{"NotAnAddress", SaveCase::NotHttp, kPassword, {}, false,
                 QStringLiteral("O endereço deve começar com http:// ou https://"), QString(), false},
        SaveCase{"CredentialsInTheAddress", SaveCase::WithCredentials, kPassword, {}, false,
                 QStringLiteral("O endereço não pode conter usuário nem senha (usuário:senha@)"), QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

// "Testar" asks the server and reports acceptance without the "gravada em" part, and leaves no
// file or folder behind.
TEST_F(ConfigureTest, TestButtonAsksTheServerAndWritesNothing) {
    auto w = Open();
    Fill(*w, server->url, kUser, kPassword);
    ClickAsAPerson(w->btnTestar);
    EXPECT_EQ(w->lblResultado->text(), QStringLiteral("O servidor respondeu e aceitou o usuário e a senha."));
    EXPECT_FALSE(QFileInfo::exists(SettingsPath()));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(SettingsPath()).absolutePath()));
}

// A file the program or run.sh wrote before: opened with its values, replaced
// whole with mode 0600 even when it was open to others, other keys kept.
TEST_F(ConfigureTest, ReplacesAnOpenFileWithAPrivateOne) {
    // Builds an old file with a comment, [General] values and an [Extra] section, then makes it
    // readable by others with 0644.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(SettingsPath()).absolutePath()));
    QFile old(SettingsPath());
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("; written by run.sh for the local server\n[General]\nServerBaseURL=http://antigo:1\n"
              "ServerUserName=outro\nServerPassword=velha\n\n[Extra]\nChave=valor\n");
    old.close();
    ASSERT_EQ(::chmod(QFile::encodeName(SettingsPath()).constData(), 0644), 0);

    auto w = Open();
    // A password open to others is refused by the program: the window says so and starts empty.
    EXPECT_TRUE(w->lblResultado->text().contains(QStringLiteral("chmod 600"))) << w->lblResultado->text().toStdString();
    EXPECT_EQ(w->senha->text(), QString());
    Fill(*w, server->url, kUser, kPassword);
    // Salvar is called directly and returns whether it saved. With the right credentials it must
    // succeed even though the old file was refused on opening.
    ASSERT_TRUE(w->Salvar());

    EXPECT_EQ(ModeOf(SettingsPath()), 0600u);
    const ServerSettings read = LoadServerSettings(SettingsPath());
    EXPECT_EQ(read.problem, QString());
    EXPECT_EQ(read.ServerBaseURL, server->url);
    EXPECT_EQ(read.ServerPassword, kPassword);
    QSettings ini(SettingsPath(), QSettings::IniFormat);
    // Keys the window does not manage survive the rewrite.
    EXPECT_EQ(ini.value(QStringLiteral("Extra/Chave")).toString(), QStringLiteral("valor"));
    // Nothing but the file is left in its folder.
    EXPECT_EQ(QDir(QFileInfo(SettingsPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("KLV-COVID19.ini")});

    // Opened again, the window shows what was saved.
    auto again = Open();
    // A new window loads the saved values back into its fields.
    EXPECT_EQ(again->endereco->text(), server->url);
    EXPECT_EQ(again->usuario->text(), kUser);
    EXPECT_EQ(again->senha->text(), kPassword);
}

// Values the INI format treats specially come back from the program's reader unchanged.
class AwkwardValueTest : public ConfigureTest, public ::testing::WithParamInterface<const char*> {};

// The same awkward value is written as both user and password. An empty returned string counts as
// success, and both must read back exactly, with no problem reported.
TEST_P(AwkwardValueTest, ReadBackUnchanged) {
    const QString value = QString::fromUtf8(GetParam());
    ASSERT_EQ(WriteServerSettings(SettingsPath(), QStringLiteral("http://h:1"), value, value), QString());
    const ServerSettings read = LoadServerSettings(SettingsPath());
    EXPECT_EQ(read.problem, QString());
    EXPECT_EQ(read.ServerUserName, value);
    EXPECT_EQ(read.ServerPassword, value);
}

// Covers commas, a semicolon, quotes, leading and trailing blanks, a backslash, "=", "#" with
// non-ASCII letters, and text shaped like a section header.
INSTANTIATE_TEST_SUITE_P(Values, AwkwardValueTest,
                         ::testing::Values("a,b", "a, b", "x;y", "\"entre aspas\"", " espaço ", "barra\\n",
                                           "igual=1", "ação#ç", "[General]"));

// A click that takes the path of real input, through the window system.
void RealClick(QWidget* w) {
    // Sends press and release to the top-level window's QWindow at the widget's centre, mapped to
    // window coordinates, so the event goes through the window system's delivery instead of
    // straight to the button.
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, w->mapTo(w->window(), w->rect().center()));
}

// The window's answer once the server was asked, however long that takes within the time-outs.
QString ResultAfter(ServerConfigWindow& w) {
    // Polls every 20 ms for up to 60 seconds while the result line is empty or shows "Consultando
    // o servidor…", or while the Testar button or the window is disabled. It returns whatever the
    // line holds when the wait ends, even at the deadline.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() &&
           (w.lblResultado->text().isEmpty() || w.lblResultado->text() == QStringLiteral("Consultando o servidor…") ||
            !w.btnTestar->isEnabled() || !w.isEnabled()))
        QTest::qWait(20);
    return w.lblResultado->text();
}

// Certificates are made once, on first use, and shared by every TLS case. A failed Make is
// reported as a failure on each call.
TestCertificates& Certificates() {
    static TestCertificates made;
    static const bool ok = made.Make();
    EXPECT_TRUE(ok) << made.error().toStdString();
    return made;
}

// "Testar" against a server speaking TLS: each refusal with its own sentence.
struct TlsTrialCase {
    const char* name;
    enum Peer { Registry, Tls10Only } peer;
    TestCertificates::Kind certificate;
    bool authority;  // the private authority chosen with "Procurar…"
    QString result;  // start of the result line
};

class TlsTrialTest : public ConfigureTest, public ::testing::WithParamInterface<TlsTrialCase> {};

TEST_P(TlsTrialTest, TestarSaysWhatTheConnectionMet) {
    const TlsTrialCase& c = GetParam();
    TestCertificates& certificates = Certificates();
    ASSERT_TRUE(certificates.error().isEmpty());
    LocalServerProcess registry;
    QProcess peer;
    // Kills the TLS 1.0 peer however the test ends, including early ASSERT returns and GTEST_SKIP.
    // In the registry cases the peer was never started.
    const auto stopPeer = qScopeGuard([&] {
        peer.kill();
        peer.waitForFinished(5000);
    });
    QString address;
    if (c.peer == TlsTrialCase::Registry) {
        ASSERT_TRUE(registry.Start({QStringLiteral("--tls-cert"), certificates.certificate(c.certificate),
                                    QStringLiteral("--tls-key"), certificates.key()}))
            << registry.process.readAllStandardError().toStdString();
        // Given --tls-cert and --tls-key, the server must report an https address.
        ASSERT_TRUE(registry.url.startsWith(QLatin1String("https://127.0.0.1:"))) << registry.url.toStdString();
        address = registry.url;
    } else {
        QString why;
        bool unsupported = false;
        const int port = StartTls10Peer(peer, certificates, why, unsupported);
        // Skips only when the peer could not start and reports the protocol unsupported. Any other
        // start failure fails the test.
        if (port == 0 && unsupported) GTEST_SKIP() << "this OpenSSL cannot offer TLS 1.0 at all: " << why.toStdString();
        ASSERT_NE(port, 0) << why.toStdString();
        address = QStringLiteral("https://127.0.0.1:%1").arg(port);
    }

    auto w = Open();
    // RealClick targets the window's handle, so the window must be on screen first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    Fill(*w, address, kUser, kPassword);
    if (c.authority) {
        // The chooser answers as the physician would: the file picked, then "Abrir".
        // The path goes into the dialog's file name field; a dialog that then stays
        // open (a refused name) is closed as a failure, never left waiting.
        QTimer pick;
        // Counts timer ticks that find the file dialog open. The first fills in the path and
        // accepts. A second means the dialog stayed open, so it is rejected as a failure.
        int tries = 0;
        QObject::connect(&pick, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // A message box during the choice is a failure. Rejecting it lets the "Procurar…"
            // click return.
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                ADD_FAILURE() << box->text().toStdString();
                box->reject();
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            if (!dialog) return;
            if (++tries > 1) {
                ADD_FAILURE() << "the chooser did not take the file";
                dialog->reject();
                return;
            }
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            // An ASSERT inside this lambda only returns from the lambda, not from the test.
            ASSERT_NE(name, nullptr);
            name->setText(certificates.authority());
            QMetaObject::invokeMethod(dialog, "accept");
        });
        pick.start(20);
        // The chooser opens modally inside this click. The pick timer answers it from that nested
        // loop, and once it closes the chosen path must show in certificadoCA.
        RealClick(w->btnProcurarCA);
        EXPECT_EQ(w->certificadoCA->text(), certificates.authority());
    }
    RealClick(w->btnTestar);
    const QString result = ResultAfter(*w);
    EXPECT_TRUE(result.startsWith(c.result)) << result.toStdString();
    // Only acceptance expects an HTTP 200 detail. Every TLS refusal must show the transport error
    // "REST request failed: " instead.
    const bool accepted = c.result.startsWith(QLatin1String("O servidor respondeu e aceitou"));
    EXPECT_TRUE(w->lblDetalhe->text().startsWith(accepted ? QStringLiteral("HTTP/1.1 200")
                                                          : QStringLiteral("REST request failed: ")))
        << w->lblDetalhe->text().toStdString();
    // The password must never show up in the result text, whatever the outcome.
    EXPECT_FALSE(result.contains(kPassword));
    EXPECT_FALSE(QFileInfo::exists(SettingsPath()));
    // Only the accepted connection goes on to be saved.
    if (!accepted) return;

    // Saved, the private authority goes with the address.
    RealClick(w->btnSalvar);
    // Saving sends a request again, so the wait is needed before the file is read.
    ResultAfter(*w);
    const ServerSettings read = LoadServerSettings(SettingsPath());
    EXPECT_EQ(read.problem, QString());
    EXPECT_EQ(read.ServerBaseURL, address);
    EXPECT_EQ(read.ServerCACertificate, certificates.authority());
}

// UnknownAuthority uses the valid certificate without choosing the authority. The other refusals
// choose it, so the name, expiry or TLS version is what fails.
INSTANTIATE_TEST_SUITE_P(
    Certificates, TlsTrialTest,
    ::testing::Values(
        TlsTrialCase{"ValidWithThePrivateAuthority", TlsTrialCase::Registry, TestCertificates::Valid, true,
                     QStringLiteral("O servidor respondeu e aceitou o usuário e a senha.")},
        TlsTrialCase{"UnknownAuthority", TlsTrialCase::Registry, TestCertificates::Valid, false,
                     QStringLiteral("O certificado do servidor foi emitido por uma autoridade certificadora "
                                    "desconhecida.")},
        TlsTrialCase{"WrongName", TlsTrialCase::Registry, TestCertificates::WrongName, true,
                     QStringLiteral("O certificado apresentado é de outro endereço, não deste.")},
        TlsTrialCase{"Expired", TlsTrialCase::Registry, TestCertificates::Expired, true,
                     QStringLiteral("O certificado do servidor está vencido ou ainda não vale.")},
        TlsTrialCase{"OutdatedTls", TlsTrialCase::Tls10Only, TestCertificates::Valid, true,
                     QStringLiteral("O servidor só oferece uma versão antiga e insegura de TLS")}),
    [](const auto& info) { return std::string(info.param.name); });

// An http:// address of another machine: saved only when the physician says so,
// and declining sends nothing. Requests for such a host go to a scripted proxy
// on loopback, so no test traffic leaves this computer.
struct PlainHttpCase {
    const char* name;
    // Button texts the answerer may press, for each question in turn.
    QStringList answers;
    int questions;
    bool written;
    // How many requests must reach the proxy.
    size_t requests;
};

class PlainHttpTest : public ConfigureTest, public ::testing::WithParamInterface<PlainHttpCase> {};

TEST_P(PlainHttpTest, SavedOnlyAfterTheQuestion) {
    const PlainHttpCase& c = GetParam();
    ScriptedServer proxy;
    // A null result is taken as the variable having been unset, and it is unset again afterwards.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", QByteArray::fromStdString(proxy.baseUrl()));
    auto w = Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    Fill(*w, QStringLiteral("http://registro.exemplo.org.br"), kUser, kPassword);
    QuestionAnswerer answerer(c.answers);
    RealClick(w->btnSalvar);
    ResultAfter(*w);
    // Restored before the assertions, so a failing ASSERT cannot leave the proxy set for later
    // tests.
    if (saved.isNull())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);

    ASSERT_EQ(answerer.asked.size(), c.questions);
    // asked[0] is safe to read because the ASSERT above requires at least one question in both
    // cases.
    EXPECT_TRUE(answerer.asked[0].startsWith(
        QStringLiteral("O endereço http://registro.exemplo.org.br usa http://, sem criptografia")))
        << answerer.asked[0].toStdString();
    EXPECT_EQ(QFileInfo::exists(SettingsPath()), c.written);
    // Declining sends nothing. Saving without protection sends one request, and because the proxy
    // is not the registry, that request raises the second question.
    EXPECT_EQ(proxy.requests().size(), c.requests);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, PlainHttpTest,
    ::testing::Values(PlainHttpCase{"NotSaved", {QStringLiteral("Não salvar")}, 1, false, 0},
                      // The proxy is not the registry: the window asks a second time.
                      PlainHttpCase{"SavedWithoutProtection",
                                    {QStringLiteral("Salvar sem proteção"), QStringLiteral("Salvar mesmo assim")},
                                    2, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
