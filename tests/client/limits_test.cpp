// Every request ends, whatever the server does; writes are never redirected; the
// standard proxy environment is honoured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <optional>

#include "exchange_fixture.h"
#include "tests/support/resident_memory.h"

namespace {

// The raised error of one use; fails the test when none is raised.
std::optional<ERESTError> failureOf(const std::function<void()>& use) {
    // Only ERESTError is caught, so any other exception escapes and fails the test by itself.
    try {
        use();
    } catch (const ERESTError& e) {
        return e;
    }
    ADD_FAILURE() << "no error raised";
    return std::nullopt;
}

struct LimitCase {
    const char* name;
    ScriptedReply reply;
    TRESTFailure failure;
    const char* messageStart;
};

// A 200 reply whose body the server sends a part at a time, everyMs milliseconds apart.
ScriptedReply drip(std::string body, int everyMs) {
    ScriptedReply r = Reply(200, std::move(body));
    r.dripMs = everyMs;
    return r;
}

// declareLength chooses whether the size is announced up front; the cases call the unannounced
// form chunked.
ScriptedReply filler(long long bytes, bool declareLength) {
    ScriptedReply r = Reply(200, "");
    r.fillerBytes = bytes;
    r.declareLength = declareLength;
    return r;
}

// 2000 headers with 100-byte values add at least 200000 bytes of header text, while the body stays
// tiny.
ScriptedReply headerFlood() {
    ScriptedReply r = Reply(200, ScriptedServer::wrap("{}"));
    for (int i = 0; i < 2000; ++i) r.headers.emplace_back("X-Filler-" + std::to_string(i), std::string(100, 'x'));
    return r;
}

class LimitTest : public ExchangeTest, public ::testing::WithParamInterface<LimitCase> {};

// Each reply would keep the client waiting or reading far beyond what a record needs.
TEST_P(LimitTest, EndsWithItsOwnMessageAndKeepsNoBody) {
    const LimitCase& c = GetParam();
    server.onResource("GET", "Medico/1SP", c.reply);
    // With 200 ms between drips, the 1000 ms reply timeout never runs out, so only the 2500 ms
    // deadline can end the drip case.
    rest.replyTimeoutMs = 1000;  // every drip restarts it: only the deadline can end a drip
    rest.deadlineMs = 2500;
    const auto e = failureOf([&] { rest.GetMedico(QStringLiteral("1SP")).Record(); });
    ASSERT_TRUE(e);
    EXPECT_EQ(e->failure(), c.failure);
    EXPECT_TRUE(e->message().startsWith(QString::fromLatin1(c.messageStart))) << e->what();
    EXPECT_FALSE(e->advice().isEmpty());
    // Whatever the failure, the error's reply has no content, so a partly read body is never
    // handed on.
    EXPECT_EQ(e->reply().Content, QString());
}

// 256LL << 20 is 256 MiB, far past the 4194304-byte (4 MiB) limit the chunked message names. With
// a declared length, only the start of the message is pinned.
INSTANTIATE_TEST_SUITE_P(
    Exchange, LimitTest,
    ::testing::Values(
        LimitCase{"DripEndsAtTheDeadline", drip(std::string(1000, ' '), 200), TRESTFailure::Deadline,
                  "REST request failed: Request deadline reached"},
        LimitCase{"HugeChunkedReply", filler(256LL << 20, false), TRESTFailure::TooLarge,
                  "REST request failed: Reply too large: more than 4194304 bytes"},
        LimitCase{"HugeDeclaredLength", filler(256LL << 20, true), TRESTFailure::TooLarge,
                  "REST request failed: Reply too large"},
        LimitCase{"HeaderFlood", headerFlood(), TRESTFailure::TooLarge,
                  "REST request failed: Reply headers too large"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, AHugeReplyIsNotHeldInMemory) {
    server.onResource("GET", "Medico/1SP", filler(512LL << 20, false));
    server.onResource("GET", "Sistema/1", Reply(200, ScriptedServer::wrap("{}")));
    rest.GetSistema().Record();  // any first request: the transport's own start-up memory is not the reply's
    // Resident memory is sampled just around the refused request. Growth under 64 * 1024 kB while
    // 512 MiB is offered shows the body is dropped rather than stored.
    const long before = ResidentKb();
    EXPECT_TRUE(failureOf([&] { rest.GetMedico(QStringLiteral("1SP")).Record(); }));
    const long grown = ResidentKb() - before;
    EXPECT_LT(grown, 64 * 1024) << "kB grown while refusing a 512 MiB reply";
}

// The limits are far from anything real: a slow reply that keeps coming, and a
// reply much larger than any record, both arrive whole.
TEST_F(ExchangeTest, NormalRepliesAreNeverCut) {
    // The record's text field is 1 << 20 = 1048576 bytes of 'a', a quarter of the 4 MiB limit, and
    // it must come back whole.
    const std::string bigRecord = R"({"id":7,"crmuf":"1SP","medico":")" + std::string(1 << 20, 'a') + R"("})";
    server.onResource("GET", "Medico/1SP", Reply(200, ScriptedServer::wrap(bigRecord)));
    EXPECT_EQ(rest.GetMedico(QStringLiteral("1SP")).Record()->GetMedico().size(), 1 << 20);

    const std::string record = R"({"id":8,"crmuf":"2SP"})";
    // Drips every 20 ms against a 1000 ms reply timeout: a slow but steady reply must end
    // normally.
    server.onResource("GET", "Medico/2SP", drip(ScriptedServer::wrap(record), 20));
    rest.replyTimeoutMs = 1000;
    EXPECT_EQ(rest.GetMedico(QStringLiteral("2SP")).Record()->GetId(), 8);
}

struct RedirectCase {
    const char* name;
    int status;
    std::function<int(TRESTSet&)> use;
    std::string resource;
};

class WriteRedirectTest : public ExchangeTest, public ::testing::WithParamInterface<RedirectCase> {};

// A 3xx to a write comes back as its answer: nothing goes to the Location, and a
// 303 never turns the write into a GET whose 200 would read as stored.
TEST_P(WriteRedirectTest, IsTheAnswerAndNothingIsSentAgain) {
    const RedirectCase& c = GetParam();
    ScriptedReply moved = Reply(c.status, "");
    moved.headers = {{"Location", std::string(kBase) + "/Elsewhere"}};
    // c.resource reads "METHOD Resource": the part before the space is the method and the rest is
    // the resource under kBase, e.g. "POST Cadastro/57".
    server.onResource(c.resource.substr(0, c.resource.find(' ')), c.resource.substr(c.resource.find(' ') + 1), moved);
    // Every Elsewhere route answers with success, so a followed redirect would show up as a second
    // logged request or as a status other than the 3xx.
    server.onResource("GET", "Elsewhere", Reply(200, ""));
    server.onResource("PUT", "Elsewhere", Reply(201, ""));
    server.onResource("POST", "Elsewhere", Reply(200, ""));

    EXPECT_EQ(c.use(rest), c.status);
    const auto log = server.requests();
    // A single logged request, at the original full path kBase + "/" + resource, proves the
    // Location was never followed.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method + " " + log[0].target, c.resource.substr(0, c.resource.find(' ')) + " " + kBase + "/" +
                                                       c.resource.substr(c.resource.find(' ') + 1));
}

// The three writes pair up with the cases' resource strings: a new record goes as PUT Cadastro, a
// change to record 57 as POST Cadastro/57, and an envelope as PUT JsonString.
const auto putCadastro = [](TRESTSet& r) { return r.Write(TRESTWrite::NewRecord, QStringLiteral(R"({"id":0})")).StatusCode; };
const auto postCadastro = [](TRESTSet& r) { return r.Write(TRESTWrite::ChangedRecord, QStringLiteral(R"({"id":57})"), QStringLiteral("57")).StatusCode; };
const auto putEnvelope = [](TRESTSet& r) {
    return r.Write(TRESTWrite::Envelope, QStringLiteral("{}")).StatusCode;
};

INSTANTIATE_TEST_SUITE_P(
    Exchange, WriteRedirectTest,
    ::testing::Values(RedirectCase{"Put307", 307, putCadastro, "PUT Cadastro"},
                      RedirectCase{"Put303", 303, putCadastro, "PUT Cadastro"},
                      RedirectCase{"Put302", 302, putCadastro, "PUT Cadastro"},
                      RedirectCase{"Post308", 308, postCadastro, "POST Cadastro/57"},
                      RedirectCase{"Post301", 301, postCadastro, "POST Cadastro/57"},
                      RedirectCase{"Envelope307", 307, putEnvelope, "PUT JsonString"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, ALookupRedirectedToAnotherHostLosesTheAuthorization) {
    ScriptedReply moved = Reply(302, "");
    // Same server, another host name: the credentials are for the first one only.
    moved.headers = {{"Location", "http://localhost:" + std::to_string(server.port()) + kBase + "/Medico/NOVO"}};
    server.onResource("GET", "Medico/VELHO", moved);
    server.onResource("GET", "Medico/NOVO", Reply(200, ScriptedServer::wrap(R"({"id":7})")));

    // A lookup does follow the redirect, which is why the server logs two requests: "localhost" is
    // another name for the same scripted server.
    EXPECT_EQ(rest.GetMedico(QStringLiteral("VELHO")).Record()->GetId(), 7);
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].hasHeader("Authorization"));
    EXPECT_FALSE(log[1].hasHeader("Authorization"));
    EXPECT_EQ(log[1].header("Host"), "localhost:" + std::to_string(server.port()));
}

// Sets environment variables for one scope and puts back what was there.
class ScopedEnv {
public:
    void set(const char* name, const std::string& value) {
        remember(name);
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        remember(name);
        ::unsetenv(name);
    }
    ~ScopedEnv() {
        for (const auto& [name, value] : m_saved) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }

private:
    // Only the first change to each name is recorded, so after several set and unset calls the
    // destructor still restores the value from before the scope. A variable that was absent is
    // recorded as nullopt and unset again.
    void remember(const char* name) {
        for (const auto& saved : m_saved)
            if (saved.first == name) return;
        const char* v = std::getenv(name);
        m_saved.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

struct ProxyCase {
    const char* name;
    std::vector<std::pair<const char*, const char*>> env;  // "PROXY" stands for the proxy's URL
    bool throughProxy;
};

class ProxyTest : public ::testing::TestWithParam<ProxyCase> {};

// The proxy is a second scripted server: a request through it names the whole URL.
TEST_P(ProxyTest, FollowsTheEnvironmentAsCommandLineToolsDo) {
    const ProxyCase& c = GetParam();
    ScriptedServer origin;
    ScriptedServer proxy;
    const std::string sistema = ScriptedServer::wrap(R"({"valor":"1.1.0"})");
    origin.onResource("GET", "Sistema/1", Reply(200, sistema));
    // A request through a proxy names the absolute URL, so the proxy's route is the origin's whole
    // URL, while the origin routes on the resource alone.
    proxy.on("GET", origin.baseUrl() + kBase + "/Sistema/1", Reply(200, sistema));

    ScopedEnv env;
    // All the proxy variables, in both letter cases, are cleared first, so settings on the machine
    // running the tests cannot steer the request.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        env.unset(name);
    for (const auto& [name, value] : c.env)
        env.set(name, std::string(value) == "PROXY" ? proxy.baseUrl() : std::string(value));

    TRESTSet rest(SettingsFor(origin));
    EXPECT_EQ(rest.GetSistema().Record()->Valor, QStringLiteral("1.1.0"));
    const auto viaProxy = proxy.requests();
    const auto direct = origin.requests();
    // Exactly one request across both servers shows the request went either through the proxy or
    // direct, never both.
    ASSERT_EQ(viaProxy.size() + direct.size(), 1u);
    EXPECT_EQ(viaProxy.size(), c.throughProxy ? 1u : 0u);
    if (c.throughProxy) {
        // The proxied request still carries the fixed Basic Authorization value, so credentials
        // travel through the proxy unchanged.
        EXPECT_EQ(viaProxy[0].header("Authorization"), "Basic Y3JtOnNlZ3JlZG8=");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, ProxyTest,
    ::testing::Values(ProxyCase{"HttpProxy", {{"http_proxy", "PROXY"}}, true},
                      ProxyCase{"AllProxy", {{"all_proxy", "PROXY"}}, true},
                      ProxyCase{"NoProxyNamesTheHost", {{"http_proxy", "PROXY"}, {"no_proxy", "example.org,127.0.0.1"}}, false},
                      ProxyCase{"NoProxyStar", {{"http_proxy", "PROXY"}, {"no_proxy", "*"}}, false},
                      ProxyCase{"HttpsProxyIsForHttpsOnly", {{"https_proxy", "PROXY"}}, false},
                      // Capital HTTP_PROXY is ignored, as command-line tools do (it can come from a web request).
                      ProxyCase{"CapitalHttpProxyIgnored", {{"HTTP_PROXY", "PROXY"}}, false},
                      ProxyCase{"None", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
