#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include "records/errors.h"

// A request that got no answer, or an answer of 500 and above.
class ERESTError : public EVaskarolError {
public:
    using EVaskarolError::EVaskarolError;
};

class THTTPBasicAuthenticator {
public:
    QString Username;
    QString Password;
};

enum class TRESTMethod { GET, PUT, POST };

class TRESTClient {
public:
    QString BaseURL;
    THTTPBasicAuthenticator* Authenticator = nullptr;  // never changed by a reset
    bool RaiseExceptionOn500 = true;
    QString FallbackCharsetEncoding = QStringLiteral("UTF-8");
    int ConnectTimeoutMs = 30000;
    QString SettingsProblem;  // non-empty: every request fails with it

    void ResetToDefaults();
};

class TRESTResponse {
public:
    int StatusCode = 0;
    QString StatusText;  // the status line, e.g. "HTTP/1.1 404 Not Found"
    QString Content;     // the body decoded with the reply's charset
    QString ContentType;
    QList<QPair<QByteArray, QByteArray>> Headers;

    void ResetToDefaults();
};

class TRESTRequest {
public:
    TRESTClient* Client = nullptr;
    TRESTResponse* Response = nullptr;
    TRESTMethod Method = TRESTMethod::GET;
    QString Resource;
    QString Body;
    QString ContentType;
    QString Accept;
    QString AcceptCharset;
    bool HandleRedirects = true;
    int TimeoutMs = 30000;

    void ResetToDefaults();
    void ClearBody();
    void AddBody(const QString& body, const QString& contentType);
    // Blocks until the whole reply is in Response; raises ERESTError as the client rules say.
    void Execute();
    // The URL that Execute addresses: base trimmed, one slash, resource without leading slashes.
    QString FullURL() const;
};

// One path segment: every character but A-Z a-z 0-9 - . _ ~ percent-encoded (UTF-8, upper-case hex).
QString EncodePathSegment(const QString& value);

// The reply body of a lookup with the server's wrapping taken off (trim, the twelve
// characters {"result":[[ without regard to case, then ]]}).
QString UnwrapResult(const QString& body);
