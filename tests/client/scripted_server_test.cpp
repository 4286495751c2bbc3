// The scripted server is what every HTTP test trusts, so its own promises are checked
// here with bare libcurl: raw targets, replies in turn, the default page, delays that
// end with the server.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "tests/support/scripted_server.h"

namespace {

// Sets all three fields of a ScriptedReply. The content type defaults to JSON, so most scripts
// need only status and body. Passing "" stores an empty type rather than the default.
ScriptedReply reply(int status, std::string body, std::string contentType = "application/json") {
    ScriptedReply r;
    r.status = status;
    r.body = std::move(body);
    r.contentType = std::move(contentType);
    return r;
}

// Holds what rawRequest read back. If the transfer fails, status stays 0 and both strings stay
// empty, so a failed transfer is never mistaken for an HTTP status.
struct BareReply {
    long status = 0;
    std::string body;
    std::string contentType;
};

// libcurl write callback. It appends each chunk to the std::string given as WRITEDATA and returns
// the full byte count, because returning any other count makes libcurl abort the transfer.
size_t collect(char* data, size_t size, size_t n, void* out) {
    static_cast<std::string*>(out)->append(data, size * n);
    return size * n;
}

// CURLOPT_REQUEST_TARGET sends the target byte for byte, so nothing is normalised on the way.
BareReply rawRequest(const ScriptedServer& server, const std::string& method, const std::string& target,
                     const std::string& body = {}) {
    BareReply r;
    CURL* h = curl_easy_init();
    // This URL only selects host and port. The request line's target comes from
    // CURLOPT_REQUEST_TARGET, so the "/" here is never sent.
    const std::string url = server.baseUrl() + "/";
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_REQUEST_TARGET, target.c_str());
    // CUSTOMREQUEST puts the method word on the request line as given, so PUT, DELETE or any other
    // verb goes out unchanged.
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method.c_str());
    // An empty proxy string makes libcurl ignore proxy environment variables, so every request
    // goes straight to the local server.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    // With no body, POSTFIELDS is never set, and GET or DELETE goes out without any body bytes.
    if (!body.empty()) {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.c_str());
        // The explicit size sends exactly body.size() bytes instead of relying on a terminating
        // zero.
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.body);
    // Status and content type are read only after a completed transfer. On any libcurl error they
    // keep their defaults.
    if (curl_easy_perform(h) == CURLE_OK) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
        char* ct = nullptr;
        curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &ct);
        // libcurl gives a null pointer when the reply had no Content-Type header, and contentType
        // then stays empty.
        if (ct) r.contentType = ct;
    }
    curl_easy_cleanup(h);
    return r;
}

// The script key and the logged target both keep %2F, %20 and %23 as sent, query included.
// Decoding %2F would turn one path segment into two.
TEST(ScriptedServer, LogsTheTargetStillPercentEncodedWithItsQuery) {
    ScriptedServer server;
    server.on("GET", "/a%2Fb/c%20d?x=%23", reply(200, "hit"));
    const BareReply r = rawRequest(server, "GET", "/a%2Fb/c%20d?x=%23");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "hit");
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/a%2Fb/c%20d?x=%23");
    EXPECT_EQ(log[0].version, "HTTP/1.1");
}

// The log must show only what the client put on the wire. Host is found under any letter case,
// while server-side variables such as REMOTE_ADDR never appear as headers.
TEST(ScriptedServer, LogsBodyAndHeadersWithoutAddingAny) {
    ScriptedServer server;
    rawRequest(server, "PUT", "/x", R"({"a":1})");
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "PUT");
    EXPECT_EQ(log[0].body, R"({"a":1})");
    // Seven is the byte length of {"a":1}, the body sent above.
    EXPECT_EQ(log[0].header("content-length"), "7");
    EXPECT_TRUE(log[0].hasHeader("HOST"));
    EXPECT_FALSE(log[0].hasHeader("REMOTE_ADDR"));
    EXPECT_FALSE(log[0].hasHeader("LOCAL_PORT"));
    // An absent header reads as an empty string, not an error.
    EXPECT_EQ(log[0].header("X-Absent"), "");
}

// Two scripts on the same method and target are served in registration order. After that the last
// one keeps answering, so the third call gets 201 "two" again.
TEST(ScriptedServer, RepliesInTurnThenRepeatsTheLast) {
    ScriptedServer server;
    server.on("GET", "/seq", reply(200, "one"));
    server.on("GET", "/seq", reply(201, "two"));
    std::vector<std::pair<long, std::string>> got;
    for (int i = 0; i < 3; ++i) {
        const BareReply r = rawRequest(server, "GET", "/seq");
        got.emplace_back(r.status, r.body);
    }
    const std::vector<std::pair<long, std::string>> want{{200, "one"}, {201, "two"}, {201, "two"}};
    EXPECT_EQ(got, want);
    // Scripts are per method.
    EXPECT_EQ(rawRequest(server, "POST", "/seq", "x").status, 404);
}

// An unscripted request first gets the built-in fallback, then whatever setDefault installed.
TEST(ScriptedServer, AnswersTheUnscriptedWithAnHtml404OrTheDefaultSet) {
    ScriptedServer server;
    BareReply r = rawRequest(server, "DELETE", "/nothing");
    EXPECT_EQ(r.status, 404);
    // The built-in fallback is an HTML page with status 404, not JSON.
    EXPECT_NE(r.contentType.find("text/html"), std::string::npos);
    EXPECT_NE(r.body.find("<html>"), std::string::npos);

    ScriptedReply plain = reply(418, "teapot", "");
    // setDefault replaces that fallback for every method and target that has no script.
    server.setDefault(plain);
    r = rawRequest(server, "GET", "/nothing");
    EXPECT_EQ(r.status, 418);
    EXPECT_EQ(r.body, "teapot");
    EXPECT_EQ(r.contentType, "");  // "" sends an empty Content-Type
}

// onResource adds the service path in front of the resource, as the request target shows, and wrap
// encloses a record as {"result":[[...]]}.
TEST(ScriptedServer, ResourceShorthandAndWrapping) {
    ScriptedServer server;
    server.onResource("GET", "/Sistema/1", reply(200, ScriptedServer::wrap(R"({"id":1})")));
    const BareReply r = rawRequest(server, "GET", "/datasnap/rest/TwsdmCadastro/Sistema/1");
    EXPECT_EQ(r.body, R"({"result":[[{"id":1}]]})");
    // clearLog empties the request log so later checks start from nothing.
    server.clearLog();
    EXPECT_TRUE(server.requests().empty());
}

// The server is on the heap so the test can destroy it with reset while the request is still
// pending.
TEST(ScriptedServer, StoppingCutsADelayedReplyShort) {
    auto server = std::make_unique<ScriptedServer>();
    ScriptedReply slow = reply(200, "late");
    // Ten minutes, far longer than the one-minute bound checked at the end.
    slow.delayMs = 10 * 60 * 1000;
    server->on("GET", "/slow", slow);
    // rawRequest blocks until the reply or the connection ends, so it runs on its own thread while
    // this one waits for the log entry.
    auto pending = std::async(std::launch::async, [&] { return rawRequest(*server, "GET", "/slow"); });
    // The request is in the server's hands once it is logged.
    while (server->requests().empty()) std::this_thread::yield();
    // Timing starts at the reset, so only the shutdown and the cut-short reply are measured.
    const auto started = std::chrono::steady_clock::now();
    server.reset();  // must not wait out the ten minutes
    // get waits for the request thread to finish. Only the time it took is checked, not its reply.
    pending.get();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::minutes(1));
}

}  // namespace
