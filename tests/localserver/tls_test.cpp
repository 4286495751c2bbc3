// The program's client against the server speaking TLS, with certificates made
// for the run: what is accepted, what is refused with which sentence, and that a
// refused connection carries no request.
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include "localserver/http_engine.h"
#include "client/exchange.h"
#include "server_fixture.h"
#include "tests/support/scripted_server.h"
#include "tests/support/test_certificates.h"

namespace {

// A file that can't be opened records a failure and yields empty text, which the server then
// receives as its PEM.
std::string ReadAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll().toStdString();
}

// The certificates are made once per process and never freed, so every test shares one set. A
// failed Make is reported by the first caller, and each test asserts that error() is empty before
// using them.
TestCertificates* Certificates() {
    static TestCertificates* made = [] {
        auto* c = new TestCertificates;
        if (!c->Make()) ADD_FAILURE() << c->error().toStdString();
        return c;
    }();
    return made;
}

struct TlsCase {
    const char* name;
    TestCertificates::Kind certificate;
    bool privateAuthority;  // the ServerCACertificate setting names the test authority
    TRESTFailure failure;   // None: every request is answered
    const char* advice;     // start of the sentence shown for the refusal
};

// The certificate and key go into m_options before the base SetUp starts the server, so the server
// comes up speaking TLS with the case's certificate.
class TlsServerTest : public LocalServerTest, public ::testing::WithParamInterface<TlsCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Certificates()->error().isEmpty());
        m_options.tlsCertificatePem = ReadAll(Certificates()->certificate(GetParam().certificate));
        m_options.tlsKeyPem = ReadAll(Certificates()->key());
        LocalServerTest::SetUp();
    }
};

}  // namespace

TEST_P(TlsServerTest, EachUseAcceptedOrRefusedBeforeAnythingIsSent) {
    const TlsCase& c = GetParam();
    // rfind from position 0 is a prefix test: the server must report an https URL on loopback.
    ASSERT_EQ(m_server->url().rfind("https://127.0.0.1:", 0), 0u) << m_server->url();
    ServerSettings s;
    s.ServerBaseURL = QString::fromStdString(m_server->url());
    s.ServerUserName = QString::fromUtf8(kUser);
    s.ServerPassword = QString::fromUtf8(kPassword);
    // Without this setting, even a valid certificate must be refused as coming from an unknown
    // authority.
    if (c.privateAuthority) s.ServerCACertificate = Certificates()->authority();
    TRESTSet rest(s);
    rest.connectTimeoutMs = rest.replyTimeoutMs = 10000;
    // The row count is taken before any call and compared at the end, to show that a refused send
    // stored nothing.
    const std::string storedBefore = scalar("SELECT COUNT(*) FROM cadastro");

    // The version check, a lookup and a send go through the same door.
    const std::vector<std::pair<const char*, std::function<void()>>> uses = {
        {"version check", [&] { EXPECT_EQ(rest.GetSistema().Record()->Valor, QStringLiteral("1.1.0")); }},
        {"physician lookup", [&] { EXPECT_GT(rest.GetMedico(QStringLiteral("12345-SP")).Record()->GetId(), 0); }},
        {"send", [&] { EXPECT_EQ(rest.Write(TRESTWrite::NewRecord, ObjectToJsonString(patient(QStringLiteral("529.982.247-25")))).StatusCode, 201); }},
    };
    // In a refusal case, each of the three calls must throw ERESTError with the case's failure
    // kind, a TLS failure kind, the expected advice prefix and the generic message prefix. A call
    // that returns normally fails the test.
    for (const auto& [use, call] : uses) {
        SCOPED_TRACE(use);
        if (c.failure == TRESTFailure::None) {
            call();
            continue;
        }
        try {
            call();
            ADD_FAILURE() << "the request was not refused";
        } catch (const ERESTError& e) {
            EXPECT_EQ(e.failure(), c.failure) << e.message().toStdString();
            EXPECT_TRUE(IsTLSFailure(e.failure()));
            EXPECT_TRUE(e.advice().startsWith(QString::fromUtf8(c.advice))) << e.advice().toStdString();
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("REST request failed: "))) << e.message().toStdString();
        }
    }
    // The log is read after stop. In refusal cases it must be empty, showing that no request line
    // reached the server.
    const std::string log = stopAndReadLog();
    if (c.failure == TRESTFailure::None) {
        // Only the version check and the send are looked for in the log; the lookup's line isn't
        // checked.
        EXPECT_NE(log.find("GET /datasnap/rest/TwsdmCadastro/Sistema/1 200"), std::string::npos) << log;
        EXPECT_NE(log.find("PUT /datasnap/rest/TwsdmCadastro/Cadastro 201"), std::string::npos) << log;
    } else {
        EXPECT_EQ(log, "");
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM cadastro"), storedBefore);
    }
}

// Each instance is named after its case, e.g.
// Certificates/TlsServerTest.EachUseAcceptedOrRefusedBeforeAnythingIsSent/Expired.
INSTANTIATE_TEST_SUITE_P(
    Certificates, TlsServerTest,
    ::testing::Values(
        TlsCase{"ValidThroughThePrivateAuthority", TestCertificates::Valid, true, TRESTFailure::None, ""},
        TlsCase{"ValidButItsAuthorityNotNamed", TestCertificates::Valid, false,
                TRESTFailure::CertificateUnknownAuthority, "O certificado do servidor foi emitido por uma autoridade"},
        TlsCase{"UnknownAuthority", TestCertificates::UnknownAuthority, true,
                TRESTFailure::CertificateUnknownAuthority, "O certificado do servidor foi emitido por uma autoridade"},
        TlsCase{"WrongName", TestCertificates::WrongName, true, TRESTFailure::CertificateWrongName,
                "O certificado apresentado é de outro endereço"},
        TlsCase{"Expired", TestCertificates::Expired, true, TRESTFailure::CertificateExpired,
                "O certificado do servidor está vencido"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace {

// An https server whose every answer sends the client on to `target`.
class Redirector : public HttpHandler {
public:
    // Lets every request straight through admit and defer. It answers each one with a 302 whose
    // Location is the target plus the request's own path, so a GET of /x is sent on to the plain
    // server's /x.
    explicit Redirector(std::string target) : m_target(std::move(target)) {}
    Admission admit(HttpRequest&, HttpResponse&) override { return Admission::Accept; }
    void defer(HttpRequest&, HttpResponse&, std::function<void(bool)> resume) override { resume(true); }
    void serve(HttpRequest& req, HttpResponse& res) override {
        res.status = 302;
        res.headers.emplace_back("Location", m_target + req.target);
    }
    void refuse(int status, HttpResponse& res) override { res.status = status; }
    void completed(const HttpRequest&, int, std::chrono::microseconds) override {}

private:
    std::string m_target;
};

}  // namespace

// The plain server would answer {} to anything. Its empty request list at the end shows that no
// redirected lookup reached it.
TEST(TlsRedirectTest, AnHttpsLookupIsNeverSentOnToPlainHttp) {
    ASSERT_TRUE(Certificates()->error().isEmpty());
    ScriptedServer plain;
    ScriptedReply ok;
    ok.body = "{}";
    plain.setDefault(ok);
    Redirector redirector(plain.baseUrl());
    HttpEngineOptions o;
    o.tlsCertificatePem = ReadAll(Certificates()->certificate(TestCertificates::Valid));
    o.tlsKeyPem = ReadAll(Certificates()->key());
    HttpEngine engine(o, redirector);
    engine.start();

    ServerSettings s;
    s.ServerBaseURL = QStringLiteral("https://127.0.0.1:%1").arg(engine.port());
    s.ServerUserName = QStringLiteral("medico");
    s.ServerPassword = QStringLiteral("segredo");
    s.ServerCACertificate = Certificates()->authority();
    TRESTSet rest(s);
    rest.connectTimeoutMs = rest.replyTimeoutMs = 10000;
    const std::vector<std::pair<const char*, std::function<void()>>> lookups = {
        {"version check", [&] { rest.GetSistema().Record(); }},
        {"physician lookup", [&] { rest.GetMedico(QStringLiteral("12345-SP")).Record(); }},
        {"patient lookup", [&] { rest.GetCadastro(QStringLiteral("529.982.247-25")).Record(); }},
    };
    for (const auto& [use, call] : lookups) {
        SCOPED_TRACE(use);
        try {
            call();
            ADD_FAILURE() << "the redirect was followed";
        } catch (const ERESTError& e) {
            EXPECT_EQ(e.failure(), TRESTFailure::InsecureRedirect) << e.message().toStdString();
            EXPECT_TRUE(e.advice().startsWith(QStringLiteral("O servidor tentou desviar o pedido")));
        }
    }
    EXPECT_TRUE(plain.requests().empty());
}

// Used both by the parent run and by the child run under lowered system settings. The version
// check against the port must fail as OutdatedTLS, with the matching advice.
void ExpectOutdatedRefused(int port) {
    ServerSettings s;
    s.ServerBaseURL = QStringLiteral("https://127.0.0.1:%1").arg(port);
    s.ServerCACertificate = Certificates()->authority();
    TRESTSet rest(s);
    rest.connectTimeoutMs = rest.replyTimeoutMs = 10000;
    try {
        rest.GetSistema().Record();
        ADD_FAILURE() << "TLS 1.0 was accepted";
    } catch (const ERESTError& e) {
        EXPECT_EQ(e.failure(), TRESTFailure::OutdatedTLS) << e.message().toStdString();
        EXPECT_TRUE(e.advice().startsWith(QStringLiteral("O servidor só oferece uma versão antiga")));
    }
}

// Some hospitals lower the system's TLS settings for old devices; the program's
// floor must hold there too. The system's settings are read once per process, so
// that case runs in a second run of this test program.
TEST(TlsOutdatedTest, APeerOfferingOnlyTls10IsRefusedEvenWhereTheSystemAllowsIt) {
    // Only the child run has this variable set. It then makes just the check against the parent's
    // TLS 1.0 peer and returns.
    const QByteArray childPort = qgetenv("VK_TEST_TLS10_PORT");
    if (!childPort.isEmpty()) return ExpectOutdatedRefused(childPort.toInt());

    ASSERT_TRUE(Certificates()->error().isEmpty());
    QProcess peer;
    QString why;
    bool unsupported = false;
    // A result of 0 means no peer was started. unsupported separates an OpenSSL that can't offer
    // TLS 1.0 at all, which skips the test, from any other failure, which is fatal.
    const int port = StartTls10Peer(peer, *Certificates(), why, unsupported);
    if (port == 0 && unsupported) GTEST_SKIP() << "this OpenSSL cannot offer TLS 1.0 at all: " << why.toStdString();
    ASSERT_NE(port, 0) << why.toStdString();
    ExpectOutdatedRefused(port);

    const QString lowered = Certificates()->file(QStringLiteral("lowered-openssl.cnf"));
    QFile cnf(lowered);
    ASSERT_TRUE(cnf.open(QIODevice::WriteOnly));
    // This configuration, loaded through OPENSSL_CONF, lowers the system default for every OpenSSL
    // user in the child to TLS 1.0 and security level 0.
    cnf.write("openssl_conf = init\n[init]\nssl_conf = ssl\n[ssl]\nsystem_default = lowered\n"
              "[lowered]\nMinProtocol = TLSv1\nCipherString = DEFAULT@SECLEVEL=0\n");
    cnf.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("OPENSSL_CONF"), lowered);
    // The port travels in the environment as well, which is how the child run knows to take the
    // early branch.
    env.insert(QStringLiteral("VK_TEST_TLS10_PORT"), QString::number(port));

    // The lowered settings do let a client that sets no floor of its own speak TLS 1.0.
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.setProcessChannelMode(QProcess::MergedChannels);
    probe.start(QStringLiteral("openssl"), {QStringLiteral("s_client"), QStringLiteral("-connect"),
                                            QStringLiteral("127.0.0.1:%1").arg(port)});
    probe.closeWriteChannel();
    ASSERT_TRUE(probe.waitForFinished(20000));
    const QString probed = QString::fromLocal8Bit(probe.readAll());
    // Without this check, a passing child could mean only that the lowered configuration never
    // took effect.
    ASSERT_TRUE(probed.contains(QRegularExpression(QStringLiteral("Protocol\\s*:\\s*TLSv1\\b")))) << probed.toStdString();

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Reruns this same test binary, filtered to this one test, under the lowered environment.
    child.start(QStringLiteral("/proc/self/exe"),
                {QStringLiteral("--gtest_filter=TlsOutdatedTest.APeerOfferingOnlyTls10IsRefusedEvenWhereTheSystemAllowsIt")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matched nothing would also exit with 0, so the line reporting one passed test
    // is checked as well.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

namespace {

class ServerTlsVersionTest : public LocalServerTest {
protected:
    // As in TlsServerTest, the server gets the valid certificate before the base SetUp starts it.
    void SetUp() override {
        ASSERT_TRUE(Certificates()->error().isEmpty());
        m_options.tlsCertificatePem = ReadAll(Certificates()->certificate(TestCertificates::Valid));
        m_options.tlsKeyPem = ReadAll(Certificates()->key());
        LocalServerTest::SetUp();
    }
};

}  // namespace

// The server offers TLS 1.2 and 1.3 only, even to a client willing to go lower.
TEST_F(ServerTlsVersionTest, OlderVersionsAreRefused) {
    // Each row pairs an s_client version flag with whether the handshake must succeed.
    const std::pair<const char*, bool> rows[] = {
        {"-tls1", false}, {"-tls1_1", false}, {"-tls1_2", true}, {"-tls1_3", true}};
    for (const auto& [version, accepted] : rows) {
        SCOPED_TRACE(version);
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        // SECLEVEL=0 lets the openssl client itself offer the old versions, so any refusal comes
        // from the server. -verify_return_error makes a certificate problem fail the run, so a
        // success also means the certificate was verified.
        client.start(QStringLiteral("openssl"),
                     {QStringLiteral("s_client"), QStringLiteral("-connect"),
                      QStringLiteral("127.0.0.1:%1").arg(m_server->port()), QString::fromLatin1(version),
                      QStringLiteral("-cipher"), QStringLiteral("DEFAULT@SECLEVEL=0"), QStringLiteral("-CAfile"),
                      Certificates()->authority(), QStringLiteral("-verify_return_error")});
        // With standard input closed, s_client ends after the handshake, and its exit code reports
        // whether the connection was made.
        client.closeWriteChannel();
        ASSERT_TRUE(client.waitForFinished(20000));
        const QString output = QString::fromLocal8Bit(client.readAll());
        EXPECT_EQ(client.exitCode() == 0, accepted) << output.toStdString();
    }
}
