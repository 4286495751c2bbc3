#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>

#include "records/errors.h"

// Why a request did not give the caller what it wanted; decides the advice shown to the physician.
enum class TRESTFailure {
    None,
    Unreachable,  // name not resolved, connection refused or broken, proxy unreachable
    Timeout,      // nothing within the connect time-out or for the reply time-out
    Deadline,     // the whole request took too long
    TooLarge,     // the reply or its headers beyond what a record can need
    Certificate,  // the server's certificate was not accepted, for a reason not told apart below
    CertificateUnknownAuthority,  // signed by no authority this computer trusts
    CertificateWrongName,         // valid, but for another host name or address
    CertificateExpired,           // past its end, or not valid yet
    OutdatedTLS,       // the server offers only TLS versions older than 1.2
    InsecureRedirect,  // an https address sent the request on to a plain one
    AddressWithUserInfo,  // user:password@ in the address; nothing was sent
    Cancelled,    // the physician pressed "Cancelar"
    Settings,     // the settings file cannot be used
    ServerError,  // status 500 and above
    Refused,      // a record write answered with a status other than 200 or 201
    Other,
};

// What the server answered to one request. Each request returns its own: nothing
// of an earlier reply is left in it.
struct TRESTResponse {
    int StatusCode = 0;  // 0: no answer
    QString StatusText;  // the status line, e.g. "HTTP/1.1 404 Not Found"
    QString Content;     // the body decoded with the reply's charset
};

// A request that got no answer, or an answer of 500 and above. The message is the
// technical line ("REST request failed: ..." or the status line); advice() says in
// Portuguese what happened and what to do.
class ERESTError : public EVaskarolError {
public:
    explicit ERESTError(const QString& message, TRESTFailure failure = TRESTFailure::Other, bool requestSent = false,
                        TRESTResponse reply = {})
        : EVaskarolError(message), m_failure(failure), m_requestSent(requestSent), m_reply(std::move(reply)) {}
    TRESTFailure failure() const { return m_failure; }
    // The request, or some of it, went out before the failure: the server may have acted on it.
    bool requestSent() const { return m_requestSent; }
    // The answer of 500 and above that raised the error; status 0 when none came.
    const TRESTResponse& reply() const { return m_reply; }
    QString advice() const override;

private:
    TRESTFailure m_failure;
    bool m_requestSent;
    TRESTResponse m_reply;
};

// Whether the failure is about the server's certificate or its TLS: the connection
// was refused before any request went out.
bool IsTLSFailure(TRESTFailure failure);

enum class TRESTActivity { VersionCheck, PhysicianLookup, PatientLookup, Sending, SendCheck };

// How a caller waits for a request. Run() returns once `transfer` (blocking; it touches
// only its own data, so it may run on another thread) has ended; while it waits it may
// call `cancel` (thread-safe) to make the transfer end soon as a failed connection.
class TRESTWaiter {
public:
    virtual ~TRESTWaiter() = default;
    virtual void Run(TRESTActivity activity, const std::function<void()>& transfer,
                     const std::function<void()>& cancel) = 0;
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
    // A PEM file of authorities trusted besides the system's store; empty: the store alone.
    QString CACertificateFile;  // belongs to the settings, kept by a reset
    QString SettingsProblem;  // non-empty: every request fails with it
    TRESTWaiter* Waiter = nullptr;  // null: the request runs on the calling thread; never changed by a reset

    void ResetToDefaults();
};

class TRESTRequest {
public:
    TRESTClient* Client = nullptr;
    TRESTMethod Method = TRESTMethod::GET;
    QString Resource;
    QString Body;
    QString ContentType;
    QString Accept;
    QString AcceptCharset;
    bool HandleRedirects = true;  // a GET only: a write is never sent on to another address
    int TimeoutMs = 30000;
    int DeadlineMs = 120000;
    qint64 MaxReplyBytes = 4 << 20;
    TRESTActivity Activity = TRESTActivity::VersionCheck;  // what the waiter tells the person

    void ResetToDefaults();
    void ClearBody();
    void AddBody(const QString& body, const QString& contentType);
    // Blocks until the whole reply is in; raises ERESTError as the client rules say.
    TRESTResponse Execute();
    // The URL that Execute addresses: base trimmed, one slash, resource without leading slashes.
    QString FullURL() const;
};

// One path segment: every character but A-Z a-z 0-9 - . _ ~ percent-encoded (UTF-8, upper-case hex).
QString EncodePathSegment(const QString& value);

// The reply body of a lookup with the server's wrapping taken off (trim, the twelve
// characters {"result":[[ without regard to case, then ]]}).
QString UnwrapResult(const QString& body);
