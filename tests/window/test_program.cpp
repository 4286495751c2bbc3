// The real program against a scripted server: a blocked version ends the process with status 0.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "tests/support/scripted_server.h"
#include "vk_version.h"

namespace {

// The program's path is taken from the test binary's directory, one level up and then into app.
QString ProgramPath() {
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../app/VaskarolCovid19"));
}

class ProgramTest : public ::testing::Test {
protected:
    ScriptedServer server;
    QTemporaryDir config;
    QProcess process;

    // The ini file goes under a temporary XDG_CONFIG_HOME, so the program reads the scripted
    // server's address and logins instead of any real settings. The offscreen platform lets it
    // start without a display.
    void SetUp() override {
        ASSERT_TRUE(QFileInfo::exists(ProgramPath())) << "build the VaskarolCovid19 target first";
        ASSERT_TRUE(QDir(config.path()).mkpath(QStringLiteral("Vaskarol")));
        QFile ini(config.filePath(QStringLiteral("Vaskarol/KLV-COVID19.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[General]\nServerBaseURL=" + QByteArray::fromStdString(server.baseUrl()) +
                  "\nServerUserName=medico\nServerPassword=segredo\n");
        ini.close();
        ini.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
    }
    // A process that a failed assertion left running is killed; the test waits up to 5000 ms for
    // it to end.
    void TearDown() override {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Answers GET Sistema/1 with the given version value and block flag, wrapped in the server's
    // envelope.
    void Serve(const std::string& valor, bool bloqueia) {
        ScriptedReply r;
        r.body = ScriptedServer::wrap("{\"valor\":\"" + valor + "\",\"bloqueia_versao_anterior\":" +
                                      (bloqueia ? "true" : "false") + "}");
        server.onResource("GET", "Sistema/1", r);
    }
};

TEST_F(ProgramTest, MatchingButBlockedVersionEndsWithStatusZero) {
    // The server reports the program's own version with the block flag set; the program must still
    // exit normally with code 0 after exactly one request.
    Serve(VK_VERSION, true);
    process.start(ProgramPath(), {});
    ASSERT_TRUE(process.waitForFinished(30000)) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/datasnap/rest/TwsdmCadastro/Sistema/1");
}

TEST_F(ProgramTest, VersionIsAnsweredWithoutADisplayOrTheServer) {
    QProcessEnvironment env = process.processEnvironment();
    // With every display variable removed, --version must be answered without a GUI platform and
    // without sending any request.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QString::fromUtf8(name));
    process.setProcessEnvironment(env);
    process.start(ProgramPath(), {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(process.readAllStandardOutput(), QByteArray("VaskarolCovid19 " VK_VERSION "\n"));
    EXPECT_TRUE(server.requests().empty());
}

}  // namespace
