// What goes over the wire and what comes back, through libcurl to the scripted server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <functional>
#include <set>

#include "exchange_fixture.h"
#include "records/json.h"

namespace {

// Lower-cases every logged header name into a set, so comparisons ignore letter case and order. A
// name sent twice counts once.
std::set<std::string> headerNames(const LoggedRequest& r) {
    std::set<std::string> names;
    for (const auto& [k, v] : r.headers) {
        std::string lower = k;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.insert(lower);
    }
    return names;
}

// Exactly these names on a request without a body. Any extra header, such as Expect or
// Transfer-Encoding, fails the set comparison.
const std::set<std::string> kGetHeaders{"accept", "accept-charset", "authorization", "host"};
// Requests with a body add only Content-Length and Content-Type to the GET set.
const std::set<std::string> kBodyHeaders{"accept", "accept-charset", "authorization", "content-length",
                                         "content-type", "host"};

TEST(Wire, EveryUseCarriesExactlyTheAgreedHeadersAndNothingOfTheOneBefore) {
    ScriptedServer server;
    // Every request gets 201 with a wrapped empty object, so lookups can read a record and writes
    // report 201.
    server.setDefault(Reply(201, ScriptedServer::wrap("{}")));
    // RFC 7617's own UTF-8 example: the credentials are encoded as UTF-8 before Base64.
    TRESTSet rest(SettingsFor(server, QStringLiteral("test"), QStringLiteral("123£")));

    // The envelope holds JSON escaped inside a string value, with a non-ASCII character, to check
    // that the body goes out byte for byte in UTF-8.
    const QString envelope = QStringLiteral(R"({"id":0,"jsonstring":"{\"medico\":\"Jo\u00e3o\"}"})");
    // A whole record, large enough that libcurl would ask for "Expect: 100-continue".
    TCovid19 full;
    full.SetMedico(QStringLiteral("João"));
    full.SetTesteCovid19NaoRealizadoObs(QString(2000, u'x'));
    // The serialised text is what must arrive unchanged in both record writes.
    const QString record = ObjectToJsonString(full);
    // Lookups and writes alternate, so a GET after a PUT or POST shows no body or Content-Type
    // left over from the write.
    rest.GetSistema().Record();
    rest.GetMedico(QStringLiteral("12345SP")).Record();
    rest.GetCadastro(QStringLiteral("123.456.789-09")).Record();
    rest.Write(TRESTWrite::Envelope, envelope);
    EXPECT_EQ(rest.Write(TRESTWrite::NewRecord, record).StatusCode, 201);
    rest.GetCadastro(QStringLiteral("123.456.789-09")).Record();
    EXPECT_EQ(rest.Write(TRESTWrite::ChangedRecord, record, QStringLiteral("57")).StatusCode, 201);
    rest.GetSistema().Record();

    struct Expected {
        const char* method;
        std::string resource;
        QString body;  // null: a GET, no body at all
    };
    // Order and count match the eight calls above. The envelope goes by PUT to JsonString, a new
    // record by PUT to Cadastro, and a changed record by POST to Cadastro/<number>.
    const std::vector<Expected> expected{
        {"GET", "Sistema/1", {}},
        {"GET", "Medico/12345SP", {}},
        {"GET", "Cadastro/123.456.789-09", {}},
        {"PUT", "JsonString", envelope},
        {"PUT", "Cadastro", record},
        {"GET", "Cadastro/123.456.789-09", {}},
        {"POST", "Cadastro/57", record},
        {"GET", "Sistema/1", {}},
    };
    const auto log = server.requests();
    ASSERT_EQ(log.size(), expected.size());
    for (size_t i = 0; i < log.size(); ++i) {
        const LoggedRequest& got = log[i];
        const Expected& want = expected[i];
        SCOPED_TRACE(std::to_string(i) + ": " + want.method + " " + want.resource);
        EXPECT_EQ(got.method, want.method);
        // kBase is the service path prefix. The target is compared byte for byte, including any
        // escapes.
        EXPECT_EQ(got.target, std::string(kBase) + "/" + want.resource);
        EXPECT_EQ(got.version, "HTTP/1.1");
        // The same Basic credentials go on every request, including those after writes and the
        // repeated lookups.
        EXPECT_EQ(got.header("Authorization"), "Basic dGVzdDoxMjPCow==");
        EXPECT_EQ(got.header("Accept"), "application/json, text/plain; q=0.9, text/html;q=0.8,");
        EXPECT_EQ(got.header("Accept-Charset"), "UTF-8, *;q=0.8");
        // A null body in the expected row marks a GET: no body and only the four GET header names.
        if (want.body.isNull()) {
            EXPECT_EQ(headerNames(got), kGetHeaders);
            EXPECT_EQ(got.body, "");
        } else {
            EXPECT_EQ(headerNames(got), kBodyHeaders);
            EXPECT_EQ(got.header("Content-Type"), "application/json");
            const QByteArray utf8 = want.body.toUtf8();
            EXPECT_EQ(got.body, utf8.toStdString());
            // Content-Length counts UTF-8 bytes, not QString characters. Each "ã" is one character
            // but two bytes, so the length exceeds the string length.
            EXPECT_EQ(got.header("Content-Length"), std::to_string(utf8.size()));
        }
    }
}

TEST(Wire, PathValuesGoOutAsOneEncodedSegment) {
    ScriptedServer server;
    server.setDefault(Reply(200, ScriptedServer::wrap("{}")));
    TRESTSet rest(SettingsFor(server));
    using Use = std::function<void(const QString&)>;
    const Use medico = [&](const QString& v) { rest.GetMedico(v).Record(); };
    const Use cadastro = [&](const QString& v) { rest.GetCadastro(v).Record(); };
    // The record number of a changed-record write is also a path value and is encoded the same
    // way.
    const Use post = [&](const QString& v) { rest.Write(TRESTWrite::ChangedRecord, QStringLiteral("{}"), v); };
    struct Row {
        const char* name;
        Use use;
        QString value;
        std::string resource;
    };
    // Each value becomes exactly one segment. Slash, blank, percent, number sign and question mark
    // are escaped so they cannot open a new segment, query or fragment. Accented letters go as
    // UTF-8 escapes, while dots, dashes, underscores and tildes stay as they are.
    const std::vector<Row> rows{
        {"crm as the mask gives it", medico, QStringLiteral("123456SP"), "Medico/123456SP"},
        {"slash", medico, QStringLiteral("12/SP"), "Medico/12%2FSP"},
        {"blank", medico, QStringLiteral("12 SP"), "Medico/12%20SP"},
        {"percent", medico, QStringLiteral("12%SP"), "Medico/12%25SP"},
        {"number sign", medico, QStringLiteral("12#SP"), "Medico/12%23SP"},
        {"question mark", medico, QStringLiteral("12?SP=1"), "Medico/12%3FSP%3D1"},
        {"accents as utf-8", medico, QStringLiteral("SÃO-Ñé"), "Medico/S%C3%83O-%C3%91%C3%A9"},
        {"unreserved kept", medico, QStringLiteral("a-b.c_d~e"), "Medico/a-b.c_d~e"},
        {"cpf with dots and dash", cadastro, QStringLiteral("123.456.789-09"), "Cadastro/123.456.789-09"},
        {"record number", post, QStringLiteral("57"), "Cadastro/57"},
        {"record number with a slash", post, QStringLiteral("5/7"), "Cadastro/5%2F7"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The log is cleared for each row, so each row sees only its own request.
        server.clearLog();
        row.use(row.value);
        const auto log = server.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].target, std::string(kBase) + "/" + row.resource);
    }
}

// Of a record write only the status is read; 500 and above are errors whose message is the status line.
TEST(Wire, StatusesMapToResultOrError) {
    struct Row {
        int status;
        const char* errorMessage;  // nullptr: no error, the status comes back
    };
    // Every status below 500, redirects and client errors included, comes back as a result. From
    // 500 up the write raises.
    const std::vector<Row> rows{
        {200, nullptr},
        {201, nullptr},
        {300, nullptr},
        {400, nullptr},
        {404, nullptr},
        {409, nullptr},
        {499, nullptr},
        {500, "HTTP/1.1 500 Internal Server Error"},
        {503, "HTTP/1.1 503 Service Unavailable"},
    };
    ScriptedServer server;
    TRESTSet rest(SettingsFor(server));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.status);
        // The body is the same JSON for all rows, so only the status decides the outcome.
        server.setDefault(Reply(row.status, R"({"error":"x"})"));
        if (row.errorMessage) {
            try {
                rest.Write(TRESTWrite::NewRecord, QStringLiteral("{}"));
                ADD_FAILURE() << "no error raised";
            } catch (const ERESTError& e) {
                // The message is the status line alone, reason phrase included, without the reply
                // body.
                EXPECT_EQ(e.message(), QString::fromLatin1(row.errorMessage));
            }
        } else {
            const TRESTResponse reply = rest.Write(TRESTWrite::NewRecord, QStringLiteral("{}"));
            EXPECT_EQ(reply.StatusCode, row.status);
            // The status line starts with the version and code, e.g. "HTTP/1.1 404", so only that
            // prefix is compared.
            EXPECT_TRUE(reply.StatusText.startsWith(QStringLiteral("HTTP/1.1 %1").arg(row.status)));
            EXPECT_EQ(reply.Content, QStringLiteral(R"({"error":"x"})"));
        }
    }
}

TEST_F(ExchangeTest, A503OnALookupRaisesTheStatusLineAndKeepsTheReply) {
    // The 503 comes with a plain-text body that the error must keep.
    server.onResource("GET", "Medico/1SP", Reply(503, "busy", "text/plain"));
    try {
        rest.GetMedico(QStringLiteral("1SP")).Record();
        FAIL() << "no error raised";
    } catch (const ERESTError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("HTTP/1.1 503 Service Unavailable"));
        // The error carries the whole reply, so status and body stay readable after the throw.
        EXPECT_EQ(e.reply().StatusCode, 503);
        EXPECT_EQ(e.reply().Content, QStringLiteral("busy"));
    }
}

TEST_F(ExchangeTest, ALookupFollowsARedirectWithItsHeaders) {
    ScriptedReply moved = Reply(302, "");
    // Location is an absolute path on the same server, under the same service prefix.
    moved.headers = {{"Location", std::string(kBase) + "/Medico/NOVO"}};
    server.onResource("GET", "Medico/VELHO", moved);
    server.onResource("GET", "Medico/NOVO", Reply(200, ScriptedServer::wrap(R"({"id":7,"crmuf":"NOVO"})")));

    // The lookup is kept so its status can be read after Record has parsed it.
    const TRESTLookup<TCovid19> reply = rest.GetMedico(QStringLiteral("VELHO"));
    const auto medico = reply.Record();
    EXPECT_EQ(medico->GetId(), 7);
    EXPECT_EQ(medico->GetCRM(), QStringLiteral("NOVO"));
    // StatusCode and StatusText describe the final reply after the redirect, not the 302.
    EXPECT_EQ(reply.StatusCode, 200);
    EXPECT_EQ(reply.StatusText, QStringLiteral("HTTP/1.1 200 OK"));
    const auto log = server.requests();
    ASSERT_EQ(log.size(), 2u);
    // The second logged request is the followed one. It carries the same agreed GET headers,
    // Authorization included.
    EXPECT_EQ(log[1].target, std::string(kBase) + "/Medico/NOVO");
    EXPECT_EQ(headerNames(log[1]), kGetHeaders);
}

TEST_F(ExchangeTest, A404HtmlPageOnALookupIsAConversionError) {
    // The default reply is a 404 HTML page.
    const TRESTLookup<TCovid19> reply = rest.GetCadastro(QStringLiteral("123.456.789-09"));
    EXPECT_EQ(reply.StatusCode, 404);
    // Only Record parses, and HTML cannot be read as an object.
    EXPECT_THROW(reply.Record(), EConversionError);
}

TEST_F(ExchangeTest, A404JsonObjectOnALookupReadsAsAnEmptyRecord) {
    server.onResource("GET", "Cadastro/123.456.789-09", Reply(404, R"({"error":"not found"})"));
    const auto found = rest.GetCadastro(QStringLiteral("123.456.789-09")).Record();
    // A JSON object with none of the record's fields reads as a default-constructed record, not as
    // an error.
    EXPECT_EQ(*found, TCovid19{});
    EXPECT_EQ(found->GetId(), 0);
}

TEST(Wire, AnUnreachableServerFailsWithTheTransportsDescription) {
    // A bound socket that never listens refuses every connection, and keeps the port ours.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port lets the system pick a free one, and getsockname then reads which port it
    // chose.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);

    ServerSettings settings;
    // The settings are built by hand with a password, so the checks below can confirm the error
    // text never includes it.
    settings.ServerBaseURL = QStringLiteral("http://127.0.0.1:%1").arg(ntohs(addr.sin_port));
    settings.ServerUserName = QStringLiteral("crm");
    settings.ServerPassword = QStringLiteral("s3nha-secreta");
    TRESTSet rest(settings);
    const QString prefix = QStringLiteral("REST request failed: ");
    // The uses are one lookup and two writes, to cover GET, PUT and POST against the refusing
    // port.
    const std::vector<std::pair<const char*, std::function<void()>>> uses{
        {"version check", [&] { rest.GetSistema().Record(); }},
        {"envelope", [&] { rest.Write(TRESTWrite::Envelope, QStringLiteral("{}")); }},
        {"changed record", [&] { rest.Write(TRESTWrite::ChangedRecord, QStringLiteral("{}"), QStringLiteral("1")); }},
    };
    for (const auto& [name, use] : uses) {
        SCOPED_TRACE(name);
        try {
            use();
            ADD_FAILURE() << "no error raised";
        } catch (const ERESTError& e) {
            // e.what() is streamed so a failure shows the full text.
            EXPECT_TRUE(e.message().startsWith(prefix)) << e.what();
            // Some transport description must follow the prefix.
            EXPECT_GT(e.message().size(), prefix.size()) << "the transport's description is missing";
            EXPECT_FALSE(e.message().contains(settings.ServerPassword));
        }
    }
    ::close(fd);
}

TEST_F(ExchangeTest, AReplyThatNeverComesTimesOut) {
    ScriptedReply late = Reply(200, ScriptedServer::wrap("{}"));
    // 5000 ms against the 300 ms time-out set below, so only the time-out can end the wait.
    late.delayMs = 5000;  // far beyond the time-out; cut short when the server stops
    server.onResource("GET", "Sistema/1", late);
    // replyTimeoutMs bounds how long a request waits for its reply.
    rest.replyTimeoutMs = 300;
    try {
        rest.GetSistema().Record();
        FAIL() << "no error raised";
    } catch (const ERESTError& e) {
        // The text after the prefix is libcurl's own description of the time-out.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("REST request failed: Timeout was reached"))) << e.what();
        // No reply arrived, so the kept reply has status 0.
        EXPECT_EQ(e.reply().StatusCode, 0);
    }
}

TEST_F(ExchangeTest, TheBodyIsDecodedWithTheCharsetTheReplyNames) {
    struct Row {
        const char* name;
        std::string contentType;
        std::string medicoBytes;  // the value of "medico" as sent
        QString medico;
    };
    // With no charset named, no Content-Type at all, or an unknown charset, the body is read as
    // UTF-8. A quoted charset name is accepted. The ISO-8859-1 and windows-1252 rows send
    // single-byte encodings that must decode to the text shown.
    const std::vector<Row> rows{
        {"none named: UTF-8", "application/json", "Jo\xC3\xA3o", QStringLiteral("João")},
        {"no content type at all: UTF-8", "", "Jo\xC3\xA3o", QStringLiteral("João")},
        {"quoted utf-8", "application/json; charset=\"utf-8\"", "Jo\xC3\xA3o", QStringLiteral("João")},
        {"ISO-8859-1", "application/json; charset=ISO-8859-1", "Jo\xE3o", QStringLiteral("João")},
        {"windows-1252 quotes and euro", "text/plain;charset=windows-1252", "\x93Jo\xE3o\x94 \x80",
         QStringLiteral("“João” €")},
        {"unknown charset: UTF-8", "application/json; charset=x-desconhecido", "Jo\xC3\xA3o", QStringLiteral("João")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The bytes go raw inside the JSON string, so only the charset named in the reply decides
        // how they are read.
        server.setDefault(Reply(200, ScriptedServer::wrap(R"({"medico":")" + row.medicoBytes + R"("})"), row.contentType));
        EXPECT_EQ(rest.GetMedico(QStringLiteral("1SP")).Record()->GetMedico(), row.medico);
    }
}

}  // namespace
