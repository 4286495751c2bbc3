// URL forming: the base trimmed, one slash, the resource without its leading slashes.
#include <gtest/gtest.h>

#include "exchange_fixture.h"

namespace {

TEST(FullURL, JoinsBaseAndResourceWithOneSlash) {
    struct Row {
        const char* name;
        QString base;
        QString resource;
        QString url;
    };
    // An empty resource leaves the base as the whole URL. Leading slashes of the resource and the
    // trailing slash of the base are dropped, so exactly one joins them. Blanks and line ends
    // around the base go. Existing percent escapes pass unchanged, and characters a URL cannot
    // hold become UTF-8 escapes, e.g. "ã" becomes %C3%A3 and a blank %20.
    const std::vector<Row> rows{
        {"no resource", QStringLiteral("http://h:1/datasnap/rest/TwsdmCadastro/Sistema/1"), {},
         QStringLiteral("http://h:1/datasnap/rest/TwsdmCadastro/Sistema/1")},
        {"resource with its slash", QStringLiteral("http://h:1/b"), QStringLiteral("/JsonString"),
         QStringLiteral("http://h:1/b/JsonString")},
        {"resource without slash", QStringLiteral("http://h:1/b"), QStringLiteral("Cadastro"),
         QStringLiteral("http://h:1/b/Cadastro")},
        {"base ending in a slash", QStringLiteral("http://h:1/b/"), QStringLiteral("//Cadastro"),
         QStringLiteral("http://h:1/b/Cadastro")},
        {"blanks around the base", QStringLiteral(" \thttp://h:1/b \r\n"), QStringLiteral("/Cadastro"),
         QStringLiteral("http://h:1/b/Cadastro")},
        {"encoded segments pass unchanged", QStringLiteral("http://h:1/b/Medico/12%2FSP"), {},
         QStringLiteral("http://h:1/b/Medico/12%2FSP")},
        {"characters a URL cannot hold", QStringLiteral("http://h:1/sã o"), {},
         QStringLiteral("http://h:1/s%C3%A3%20o")},
    };
    // One client and request serve all rows. FullURL reads BaseURL through the Client pointer on
    // each call, so changing the client changes the result.
    TRESTClient client;
    TRESTRequest request;
    request.Client = &client;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        client.BaseURL = row.base;
        request.Resource = row.resource;
        EXPECT_EQ(request.FullURL(), row.url);
    }
}

TEST(EncodePathSegment, KeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(EncodePathSegment(QStringLiteral("AZaz09-._~")), QStringLiteral("AZaz09-._~"));
    // Every reserved character, the percent sign included, becomes %XX. A path value can therefore
    // never add a segment, query or fragment.
    EXPECT_EQ(EncodePathSegment(QStringLiteral("/ ?#%+&=:@!$'()*,;[]")),
              QStringLiteral("%2F%20%3F%23%25%2B%26%3D%3A%40%21%24%27%28%29%2A%2C%3B%5B%5D"));
    // UTF-8 bytes, upper-case hex; a character outside the BMP is four bytes.
    EXPECT_EQ(EncodePathSegment(QStringLiteral("ç€😀")), QStringLiteral("%C3%A7%E2%82%AC%F0%9F%98%80"));
    // An empty string stays empty rather than becoming null or a stray escape.
    EXPECT_EQ(EncodePathSegment(QString()), QString());
}

// A reset leaves nothing of the request before it, and never detaches the authenticator.
TEST(Reset, LeavesNothingOfTheEarlierRequest) {
    // Each field below is set away from its default so that the checks after the reset show it was
    // restored.
    THTTPBasicAuthenticator auth;
    TRESTClient client;
    client.Authenticator = &auth;
    client.BaseURL = QStringLiteral("http://old");
    client.RaiseExceptionOn500 = false;
    TRESTRequest request;
    request.Method = TRESTMethod::POST;
    request.Resource = QStringLiteral("/Cadastro");
    request.AddBody(QStringLiteral("{}"), QStringLiteral("application/json"));
    request.HandleRedirects = false;
    request.TimeoutMs = 5;

    // Client and request are reset separately. The request keeps its Client pointer, which is not
    // checked here.
    client.ResetToDefaults();
    request.ResetToDefaults();

    // The authenticator pointer survives the client reset, unlike every other field checked.
    EXPECT_EQ(client.Authenticator, &auth);
    EXPECT_TRUE(client.BaseURL.isEmpty());
    EXPECT_TRUE(client.RaiseExceptionOn500);
    EXPECT_EQ(client.FallbackCharsetEncoding, QStringLiteral("UTF-8"));
    EXPECT_EQ(request.Method, TRESTMethod::GET);
    EXPECT_TRUE(request.Resource.isEmpty());
    EXPECT_TRUE(request.Body.isEmpty());
    EXPECT_TRUE(request.ContentType.isEmpty());
    // The trailing comma is part of the default, the same string the wire test expects on every
    // request.
    EXPECT_EQ(request.Accept, QStringLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,"));
    EXPECT_EQ(request.AcceptCharset, QStringLiteral("UTF-8, *;q=0.8"));
    EXPECT_TRUE(request.HandleRedirects);
    // The default time-out is 30000 ms, replacing the 5 set above.
    EXPECT_EQ(request.TimeoutMs, 30000);
}

}  // namespace
