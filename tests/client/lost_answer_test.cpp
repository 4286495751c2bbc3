// Whether a failed write had gone out: only then may the server have taken it, and
// only then does the window ask the server what it holds.
#include <gtest/gtest.h>

#include "exchange_fixture.h"

namespace {

struct WriteFailureCase {
    const char* name;
    bool serverGone;  // nothing listens on the port any more
    int status;       // the write's scripted status; 0: never answered
    TRESTFailure failure;
    bool requestSent;
};

void PrintTo(const WriteFailureCase& c, std::ostream* os) { *os << c.name; }

class WriteFailureTest : public ::testing::TestWithParam<WriteFailureCase> {};

TEST_P(WriteFailureTest, SaysWhetherTheRequestWentOut) {
    const WriteFailureCase& c = GetParam();
    std::unique_ptr<ScriptedServer> server = std::make_unique<ScriptedServer>();
    ScriptedReply reply = Reply(c.status ? c.status : 201, "{}");
    if (!c.status) reply.delayMs = 600000;  // cut short when the server stops
    server->onResource("PUT", "Cadastro", reply);
    TRESTSet rest{SettingsFor(*server)};
    rest.replyTimeoutMs = 800;
    if (c.serverGone) server.reset();

    try {
        rest.Write(TRESTWrite::NewRecord, QStringLiteral("{\"id\":0}"));
        FAIL() << "no error raised";
    } catch (const ERESTError& e) {
        EXPECT_EQ(e.failure(), c.failure) << e.what();
        EXPECT_EQ(e.requestSent(), c.requestSent) << e.what();
    }
    if (server) {
        ASSERT_EQ(server->requests().size(), 1u);
        EXPECT_EQ(server->requests().front().body, "{\"id\":0}");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Exchange, WriteFailureTest,
    ::testing::Values(WriteFailureCase{"ConnectionRefused", true, 0, TRESTFailure::Unreachable, false},
                      WriteFailureCase{"SilentAfterTheWrite", false, 0, TRESTFailure::Timeout, true},
                      WriteFailureCase{"GatewayTimeout", false, 504, TRESTFailure::ServerError, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
