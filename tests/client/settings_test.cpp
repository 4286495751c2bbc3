// The three settings: where they are read from, which files are refused, and that a
// refused file stops every request before it reaches the network.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <optional>

#include "exchange_fixture.h"

namespace {

// A recognisable password, so each check can confirm it never leaks into a problem text or error
// message.
const QString kPassword = QStringLiteral("s3nha-do-m3dico");

// Each test gets a fresh temporary directory that is removed with the fixture, so settings files
// never carry over between tests.
class SettingsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;

    // Writes the content under the temporary directory, creating any subdirectories in name, and
    // returns the full path. The mode is then set with chmod, so the process umask cannot change
    // it.
    QString write(const QByteArray& content, mode_t mode, const QString& name = QStringLiteral("KLV-COVID19.ini")) {
        const QString path = dir.filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        // chmod keeps the octal modes in the rows exact. For example, 0602 gives others write
        // permission without read.
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        return path;
    }
};

// A complete file with address, user name and password. It is used wherever only the permissions
// are under test.
const QByteArray kComplete = "[General]\nServerBaseURL=http://127.0.0.1:8211\nServerUserName=123456SP\n"
                             "ServerPassword=" + kPassword.toUtf8() + "\n";

// Each row either expects acceptance or a problem text naming the file and the listed words, with
// no password handed out.
TEST_F(SettingsTest, RefusedFilesSayWhy) {
    struct Row {
        const char* name;
        std::optional<QByteArray> content;  // nullopt: no file at all
        mode_t mode;
        QStringList problemMentions;  // empty: accepted
    };
    // Owner-only modes (0600, 0400) are accepted. Any group or other bit, read or write, refuses a
    // file that holds a password. The same 0644 is accepted when the file has no password line.
    const std::vector<Row> rows{
        {"missing file", std::nullopt, 0600, {QStringLiteral("ServerBaseURL")}},
        {"missing key", "[General]\nServerUserName=u\nServerPassword=" + kPassword.toUtf8() + "\n", 0600,
         {QStringLiteral("ServerBaseURL")}},
        {"empty key", "[General]\nServerBaseURL=  \n", 0600, {QStringLiteral("ServerBaseURL")}},
        {"password readable by all", kComplete, 0644, {QStringLiteral("chmod 600")}},
        {"password readable by group", kComplete, 0640, {QStringLiteral("chmod 600")}},
        {"password file writable by others", kComplete, 0602, {QStringLiteral("chmod 600")}},
        {"owner only", kComplete, 0600, {}},
        {"owner read only", kComplete, 0400, {}},
        {"credentials in the address",
         "[General]\nServerBaseURL=https://medico:" + kPassword.toUtf8() + "@h:1\nServerUserName=u\n", 0600,
         {QStringLiteral("user:password@"), QStringLiteral("ServerUserName")}},
        {"readable by all but no password", "[General]\nServerBaseURL=http://h:1\nServerUserName=u\n", 0644, {}},
    };
    // The counter gives each written row its own file, s1.ini, s2.ini and so on.
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row without content points at a path that is never written, which gives the
        // missing-file case.
        const QString path = row.content ? write(*row.content, row.mode, QStringLiteral("s%1.ini").arg(++n))
                                         : dir.filePath(QStringLiteral("absent.ini"));
        const ServerSettings s = LoadServerSettings(path);
        EXPECT_EQ(s.filePath, path);
        // Whatever the reason for refusal, the problem text must not echo the password. The
        // credentials-in-address row is the one that would.
        EXPECT_FALSE(s.problem.contains(kPassword));
        if (row.problemMentions.isEmpty()) {
            EXPECT_TRUE(s.problem.isEmpty()) << s.problem.toStdString();
            // An accepted file must yield a non-empty address.
            EXPECT_FALSE(s.ServerBaseURL.isEmpty());
            continue;
        }
        // A refusal names the file so the user knows which one to change. Each listed word, such
        // as "chmod 600", must also appear.
        EXPECT_TRUE(s.problem.contains(path)) << s.problem.toStdString();
        for (const QString& word : row.problemMentions) EXPECT_TRUE(s.problem.contains(word)) << s.problem.toStdString();
        EXPECT_TRUE(s.ServerPassword.isEmpty());  // a refused file hands out nothing
    }
}

TEST_F(SettingsTest, ReadsTheThreeValues) {
    // The address is quoted with blanks inside it. The password holds a two-byte UTF-8 character
    // and an unquoted comma.
    const QString path = write("[General]\nServerBaseURL=\" http://h:8211/ \"\nServerUserName=123456SP\n"
                               "ServerPassword=p\xC3\xA1,ss\nServerCACertificate=/etc/registro/ca.pem\n",
                               0600);
    const ServerSettings s = LoadServerSettings(path);
    EXPECT_TRUE(s.problem.isEmpty()) << s.problem.toStdString();
    // Blanks and the trailing slash go, so the fixed path follows with one slash.
    EXPECT_EQ(s.ServerBaseURL, QStringLiteral("http://h:8211"));
    EXPECT_EQ(s.ServerUserName, QStringLiteral("123456SP"));
    // An unquoted comma must not split the password into a list.
    EXPECT_EQ(s.ServerPassword, QStringLiteral("pá,ss"));
    // The authority file path is read back exactly as written.
    EXPECT_EQ(s.ServerCACertificate, QStringLiteral("/etc/registro/ca.pem"));
}

TEST_F(SettingsTest, TheFileLivesUnderXdgConfigHome) {
    // The variable is saved and restored at the end, so later tests see the original environment.
    // A null saved value means it was unset and is unset again.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()));
    write(kComplete, 0600, QStringLiteral("Vaskarol/KLV-COVID19.ini"));

    // SettingsFilePath resolves under XDG_CONFIG_HOME, in the same subdirectory the file was
    // written to.
    EXPECT_EQ(SettingsFilePath(), dir.filePath(QStringLiteral("Vaskarol/KLV-COVID19.ini")));
    // Without an argument, LoadServerSettings reads that same path.
    const ServerSettings s = LoadServerSettings();
    EXPECT_TRUE(s.problem.isEmpty()) << s.problem.toStdString();
    EXPECT_EQ(s.ServerBaseURL, QStringLiteral("http://127.0.0.1:8211"));
    EXPECT_EQ(s.ServerPassword, kPassword);

    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(SettingsTest, ARefusedFileFailsEveryRequestWithoutTouchingTheNetwork) {
    ScriptedServer server;
    // A password in a file with mode 0644 is enough for refusal.
    const QString path = write("[General]\nServerBaseURL=" + QByteArray::fromStdString(server.baseUrl()) +
                                   "\nServerPassword=" + kPassword.toUtf8() + "\n",
                               0644);
    ServerSettings settings = LoadServerSettings(path);
    ASSERT_FALSE(settings.problem.isEmpty());
    // Even after a usable address is put back, the stored problem alone must stop every use.
    settings.ServerBaseURL = QString::fromStdString(server.baseUrl());  // even with a usable address at hand
    TRESTSet rest(settings);
    // Every failure carries this prefix followed by the problem text unchanged.
    const QString expected = QStringLiteral("REST request failed: ") + settings.problem;
    // The uses cover the three lookups and all three write kinds.
    const std::vector<std::pair<const char*, std::function<void()>>> uses{
        {"version check", [&] { rest.GetSistema().Record(); }},
        {"physician", [&] { rest.GetMedico(QStringLiteral("1SP")).Record(); }},
        {"patient", [&] { rest.GetCadastro(QStringLiteral("123.456.789-09")).Record(); }},
        {"envelope", [&] { rest.Write(TRESTWrite::Envelope, QStringLiteral("{}")); }},
        {"new record", [&] { rest.Write(TRESTWrite::NewRecord, QStringLiteral("{}")); }},
        {"changed record", [&] { rest.Write(TRESTWrite::ChangedRecord, QStringLiteral("{}"), QStringLiteral("1")); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        try {
            use();
            // Reached only if the use returned without throwing.
            ADD_FAILURE() << "no error raised";
        } catch (const ERESTError& e) {
            EXPECT_EQ(e.message(), expected);
        }
    }
    // The log stays empty, so none of the six uses sent a request.
    EXPECT_TRUE(server.requests().empty());
}

// The configuration window hands its address to the client unchecked by the
// settings file: the client itself refuses credentials in it.
TEST_F(SettingsTest, AnAddressWithCredentialsIsRefusedBeforeAnythingIsSent) {
    ScriptedServer server;
    // SettingsFor gives accepted settings for this server. Only the address is then replaced.
    ServerSettings settings = SettingsFor(server);
    // %1 takes the password and %2 the port, so apart from the credentials the address points at
    // the live server.
    settings.ServerBaseURL = QStringLiteral("http://medico:%1@127.0.0.1:%2").arg(kPassword).arg(server.port());
    TRESTSet rest(settings);
    try {
        rest.GetSistema().Record();
        ADD_FAILURE() << "no error raised";
    } catch (const ERESTError& e) {
        // The failure kind identifies the address problem, and neither the message nor the advice
        // repeats the password.
        EXPECT_EQ(e.failure(), TRESTFailure::AddressWithUserInfo);
        EXPECT_FALSE(e.message().contains(kPassword));
        EXPECT_FALSE(e.advice().contains(kPassword));
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(SettingsTest, AnUnusableAuthorityFileFailsTheRequestBeforeItIsSent) {
    ScriptedServer server;
    // One authority file does not exist. The other exists but holds text that is not PEM.
    const std::vector<std::pair<const char*, QString>> rows{
        {"absent", dir.filePath(QStringLiteral("absent.pem"))},
        {"not PEM", write("not a certificate\n", 0644, QStringLiteral("ca.txt"))},
    };
    for (const auto& [name, file] : rows) {
        SCOPED_TRACE(name);
        ServerSettings settings = SettingsFor(server);
        settings.ServerCACertificate = file;
        TRESTSet rest(settings);
        try {
            rest.GetSistema().Record();
            ADD_FAILURE() << "no error raised";
        } catch (const ERESTError& e) {
            // Both rows fail as Settings errors whose message names the file.
            EXPECT_EQ(e.failure(), TRESTFailure::Settings);
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
        }
    }
    // Checked once after both rows: neither attempt reached the server.
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
