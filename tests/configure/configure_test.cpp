// The configuration window against the real local server, through its widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sys/stat.h>

#include "configure/config_window.h"
#include "configure/settings_writer.h"
#include "server/settings.h"
#include "tests/support/real_input.h"

namespace {

const QString kUser = QStringLiteral("medico");
const QString kPassword = QStringLiteral("s3nha-do-servidor");

// One VaskarolLocalServer for the whole suite, started as the package starts it.
class LocalServerProcess {
public:
    QTemporaryDir dir;
    QProcess process;
    QString url;  // "http://127.0.0.1:PORT"

    bool Start() {
        const QString program = QDir(QCoreApplication::applicationDirPath())
                                    .absoluteFilePath(QStringLiteral("../localserver/VaskarolLocalServer"));
        QFile pw(dir.filePath(QStringLiteral("password")));
        if (!pw.open(QIODevice::WriteOnly)) return false;
        pw.write(kPassword.toUtf8() + '\n');
        pw.close();
        pw.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        process.setProgram(program);
        process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                              dir.filePath(QStringLiteral("registry.sqlite")), QStringLiteral("--user"), kUser,
                              QStringLiteral("--password-file"), pw.fileName()});
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        QDeadlineTimer deadline(20000);
        while (!process.canReadLine() && !deadline.hasExpired() && process.state() != QProcess::NotRunning)
            process.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        const QString line = QString::fromUtf8(process.readLine()).trimmed();
        if (!line.startsWith(QLatin1String("listening on "))) return false;
        url = line.mid(13);
        return true;
    }
    ~LocalServerProcess() {
        process.terminate();
        if (!process.waitForFinished(10000)) process.kill();
    }
};

// An address where nothing listens: a port the system gave out and took back.
QString ClosedAddress() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return QStringLiteral("http://127.0.0.1:%1").arg(ntohs(a.sin_port));
}

mode_t ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

// Answers the question "save anyway?" with a chosen button and records it.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(QString button) : m_button(std::move(button)) {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) return;
            asked.append(box->text());
            for (QAbstractButton* b : box->buttons())
                if (b->text() == m_button) return ClickAsAPerson(b);
            ADD_FAILURE() << "no button " << m_button.toStdString();
            box->close();
        });
        m_timer.start(20);
    }
    QStringList asked;

private:
    QString m_button;
    QTimer m_timer;
};

class ConfigureTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new LocalServerProcess;
        ASSERT_TRUE(server->Start()) << server->process.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    static LocalServerProcess* server;

    QTemporaryDir home;
    QString SettingsPath() const { return home.filePath(QStringLiteral("config/Vaskarol/KLV-COVID19.ini")); }

    std::unique_ptr<ServerConfigWindow> Open() {
        auto w = std::make_unique<ServerConfigWindow>(SettingsPath());
        w->timeoutMs = 5000;
        w->show();
        return w;
    }
    static void Fill(ServerConfigWindow& w, const QString& address, const QString& user, const QString& password) {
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
    enum Where { Server, ServerWrongPath, Closed, NotHttp } where;
    QString password;
    QString answer;     // the button pressed if the window asks whether to save anyway
    bool asks;          // whether it asks
    QString result;     // start of the result line
    QString technical;  // start of the technical line
    bool written;
};

class SaveTest : public ConfigureTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveTest, ResultAndFile) {
    const SaveCase& c = GetParam();
    QString address;
    switch (c.where) {
    case SaveCase::Server: address = server->url + QStringLiteral("/"); break;
    case SaveCase::ServerWrongPath: address = server->url + QStringLiteral("/outro"); break;
    case SaveCase::Closed: address = ClosedAddress(); break;
    case SaveCase::NotHttp: address = QStringLiteral("registro.exemplo.org.br"); break;
    }
    auto w = Open();
    Fill(*w, address, kUser, c.password);
    QuestionAnswerer answerer(c.answer);
    ClickAsAPerson(w->btnSalvar);

    EXPECT_TRUE(w->lblResultado->text().startsWith(c.result)) << w->lblResultado->text().toStdString();
    EXPECT_TRUE(w->lblDetalhe->text().startsWith(c.technical)) << w->lblDetalhe->text().toStdString();
    EXPECT_EQ(answerer.asked.size(), c.asks ? 1 : 0);
    if (c.asks && !answerer.asked.isEmpty()) {
        EXPECT_TRUE(answerer.asked[0].startsWith(c.result));
    }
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
                 QStringLiteral("O endereço deve começar com http:// ou https://"), QString(), false}),
    [](const auto& info) { return std::string(info.param.name); });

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
    ASSERT_TRUE(w->Salvar());

    EXPECT_EQ(ModeOf(SettingsPath()), 0600u);
    const ServerSettings read = LoadServerSettings(SettingsPath());
    EXPECT_EQ(read.problem, QString());
    EXPECT_EQ(read.ServerBaseURL, server->url);
    EXPECT_EQ(read.ServerPassword, kPassword);
    QSettings ini(SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("Extra/Chave")).toString(), QStringLiteral("valor"));
    // Nothing but the file is left in its folder.
    EXPECT_EQ(QDir(QFileInfo(SettingsPath()).absolutePath()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("KLV-COVID19.ini")});

    // Opened again, the window shows what was saved.
    auto again = Open();
    EXPECT_EQ(again->endereco->text(), server->url);
    EXPECT_EQ(again->usuario->text(), kUser);
    EXPECT_EQ(again->senha->text(), kPassword);
}

// Values the INI format treats specially come back from the program's reader unchanged.
class AwkwardValueTest : public ConfigureTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(AwkwardValueTest, ReadBackUnchanged) {
    const QString value = QString::fromUtf8(GetParam());
    ASSERT_EQ(WriteServerSettings(SettingsPath(), QStringLiteral("http://h:1"), value, value), QString());
    const ServerSettings read = LoadServerSettings(SettingsPath());
    EXPECT_EQ(read.problem, QString());
    EXPECT_EQ(read.ServerUserName, value);
    EXPECT_EQ(read.ServerPassword, value);
}

INSTANTIATE_TEST_SUITE_P(Values, AwkwardValueTest,
                         ::testing::Values("a,b", "a, b", "x;y", "\"entre aspas\"", " espaço ", "barra\\n",
                                           "igual=1", "ação#ç", "[General]"));

}  // namespace
