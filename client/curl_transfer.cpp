#include "client/curl_transfer.h"

#include <curl/curl.h>

#include <QFile>
#include <chrono>
#include <cstring>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

void initCurlOnce() {
    // Static initialisation is thread-safe; libcurl wants this before any handle exists.
    static const CURLcode rc = curl_global_init(CURL_GLOBAL_DEFAULT);
    (void)rc;
}

// HTTP/2 replies carry no reason phrase; the error message still wants one.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return {};
    }
}

// "HTTP/2 503" becomes "HTTP/2.0 503 Service Unavailable"; HTTP/1.x lines are kept as sent.
QByteArray normalisedStatusLine(QByteArray line) {
    const qsizetype sp = line.indexOf(' ');
    QByteArray version = sp < 0 ? line : line.left(sp);
    if (version.indexOf('.') >= 0) return line;
    QByteArray rest = sp < 0 ? QByteArray() : line.mid(sp + 1).trimmed();
    version += ".0";
    if (rest.indexOf(' ') < 0) {
        const QByteArray reason = reasonPhrase(rest.toInt());
        if (!reason.isEmpty()) rest += ' ' + reason;
    }
    return rest.isEmpty() ? version : version + ' ' + rest;
}

struct State {
    CURL* handle = nullptr;
    const CurlTransfer* transfer = nullptr;
    CurlResult* result = nullptr;
    qsizetype uploaded = 0;
    Clock::time_point started = Clock::now();
    Clock::time_point lastActivity = started;
    curl_off_t lastMoved = 0;  // bytes sent and received so far
    qint64 headerBytes = 0;    // of the reply being read
    bool idleExpired = false;
    bool deadlineExpired = false;
    bool cancelled = false;
    bool bodyTooLarge = false;
    bool headersTooLarge = false;
};

size_t onHeader(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<State*>(user);
    s->lastActivity = Clock::now();
    QByteArray line(data, static_cast<qsizetype>(size * n));
    if (line.startsWith("HTTP/")) s->headerBytes = 0;
    s->headerBytes += line.size();
    if (s->headerBytes > s->transfer->maxHeaderBytes) {
        s->headersTooLarge = true;
        return 0;
    }
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.startsWith("HTTP/")) {
        // A new reply begins (a redirect was followed): only the last one counts.
        s->result->statusLine = normalisedStatusLine(line);
        s->result->body.clear();
    }
    return size * n;
}

size_t onBody(char* data, size_t size, size_t n, void* user) {
    auto* s = static_cast<State*>(user);
    s->lastActivity = Clock::now();
    const auto bytes = static_cast<qsizetype>(size * n);
    // Nothing the program reads comes near the limit; a larger body is refused
    // before it can fill the memory.
    if (s->result->body.size() + bytes > s->transfer->maxReplyBytes) {
        s->bodyTooLarge = true;
        return 0;
    }
    s->result->body.append(data, bytes);
    return size * n;
}

size_t onRead(char* buffer, size_t size, size_t n, void* user) {
    auto* s = static_cast<State*>(user);
    s->lastActivity = Clock::now();
    const QByteArray& body = s->transfer->body;
    const size_t chunk = std::min(size * n, static_cast<size_t>(body.size() - s->uploaded));
    std::memcpy(buffer, body.constData() + s->uploaded, chunk);
    s->uploaded += static_cast<qsizetype>(chunk);
    return chunk;
}

// The reply time-out counts from the last byte that moved, not from the start:
// a slow but living answer is not cut off. Connecting has its own time-out.
int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* s = static_cast<State*>(user);
    const auto now = Clock::now();
    if (s->transfer->cancelled && s->transfer->cancelled->load()) {
        s->cancelled = true;
        return 1;
    }
    if (now - s->started >= std::chrono::milliseconds(s->transfer->deadlineMs)) {
        s->deadlineExpired = true;
        return 1;
    }
    curl_off_t connectedAfter = 0;
    curl_easy_getinfo(s->handle, CURLINFO_CONNECT_TIME_T, &connectedAfter);
    if (connectedAfter == 0 || dlnow + ulnow != s->lastMoved) {
        s->lastMoved = dlnow + ulnow;
        s->lastActivity = now;
        return 0;
    }
    if (now - s->lastActivity >= std::chrono::milliseconds(s->transfer->idleTimeoutMs)) {
        s->idleExpired = true;
        return 1;
    }
    return 0;
}

// Verification results as OpenSSL numbers them (X509_V_ERR_*), which libcurl
// hands on through CURLINFO_SSL_VERIFYRESULT.
enum : long {
    kUnableToGetIssuerCert = 2,
    kCertNotYetValid = 9,
    kCertHasExpired = 10,
    kDepthZeroSelfSigned = 18,
    kSelfSignedInChain = 19,
    kUnableToGetIssuerLocally = 20,
    kUnableToVerifyLeaf = 21,
    kHostnameMismatch = 62,
    kIpAddressMismatch = 64,
};

// Which certificate fault: the verification result when the TLS library gave one,
// else the words of the error (libcurl checks the host name itself and says so in text).
TRESTFailure certificateFailure(long verifyResult, const QByteArray& error) {
    switch (verifyResult) {
    case kCertNotYetValid:
    case kCertHasExpired:
        return TRESTFailure::CertificateExpired;
    case kUnableToGetIssuerCert:
    case kDepthZeroSelfSigned:
    case kSelfSignedInChain:
    case kUnableToGetIssuerLocally:
    case kUnableToVerifyLeaf:
        return TRESTFailure::CertificateUnknownAuthority;
    case kHostnameMismatch:
    case kIpAddressMismatch:
        return TRESTFailure::CertificateWrongName;
    default:
        break;
    }
    const QByteArray text = error.toLower();
    if (text.contains("expired") || text.contains("not yet valid")) return TRESTFailure::CertificateExpired;
    if (text.contains("issuer") || text.contains("self-signed") || text.contains("self signed") ||
        text.contains("unknown ca"))
        return TRESTFailure::CertificateUnknownAuthority;
    if (text.contains("subject name") || text.contains("host name") || text.contains("hostname"))
        return TRESTFailure::CertificateWrongName;
    return TRESTFailure::Certificate;
}

TRESTFailure failureOf(CURLcode rc, long verifyResult, const QByteArray& error, bool https) {
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT:
        return TRESTFailure::Timeout;
    case CURLE_PEER_FAILED_VERIFICATION:
        return certificateFailure(verifyResult, error);
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        return TRESTFailure::Certificate;
    case CURLE_SSL_CONNECT_ERROR: {
        // The server's protocol-version alert, or our own refusal of the version it picked.
        const QByteArray text = error.toLower();
        if (text.contains("protocol version") || text.contains("unsupported protocol"))
            return TRESTFailure::OutdatedTLS;
        return TRESTFailure::Unreachable;
    }
    case CURLE_UNSUPPORTED_PROTOCOL:
        // The first address's scheme is allowed, so from https this is a redirect
        // to a scheme that is not.
        return https ? TRESTFailure::InsecureRedirect : TRESTFailure::Other;
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_URL_MALFORMAT:
        return TRESTFailure::Other;
    default:
        return TRESTFailure::Unreachable;
    }
}

// The system's bundle (the one libcurl would read) followed by the extra
// authorities: CURLOPT_CAINFO_BLOB takes the place of the bundle, and the
// system's authorities must stay trusted.
bool trustedAuthorities(CURL* h, const QByteArray& caFile, QByteArray& blob, QByteArray& error) {
    QFile extra(QFile::decodeName(caFile));
    if (!extra.open(QIODevice::ReadOnly)) {
        error = "the CA certificate file " + caFile + " cannot be read";
        return false;
    }
    const QByteArray pem = extra.read(4 << 20);
    if (!pem.contains("-----BEGIN CERTIFICATE-----")) {
        error = "the CA certificate file " + caFile + " holds no PEM certificate";
        return false;
    }
    char* bundle = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle) {
        QFile system(QFile::decodeName(bundle));
        if (system.open(QIODevice::ReadOnly)) blob = system.read(64 << 20) + '\n';
    }
    blob += pem;
    return true;
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

CurlResult CurlTransfer::perform() const {
    initCurlOnce();
    CurlResult result;
    State state;
    state.transfer = this;
    state.result = &result;

    std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
    if (!handle) {
        result.error = "cannot create an HTTP handle";
        return result;
    }
    CURL* h = handle.get();
    state.handle = h;

    std::unique_ptr<curl_slist, ListDeleter> list;
    auto add = [&list](const char* line) {
        curl_slist* grown = curl_slist_append(list.get(), line);
        if (grown) {
            (void)list.release();
            list.reset(grown);
        }
    };
    for (const QByteArray& line : headers) add(line.constData());
    add("Expect:");  // no 100-continue round trip, no header beyond the agreed set

    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // What began protected stays protected: from https, redirects go to https only.
    const bool https = url.toLower().startsWith("https:");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, https ? "https" : "http,https");
    // Whatever the system's TLS configuration allows: the password never travels
    // under TLS older than 1.2, to the server or to an https proxy.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_PROXY_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    QByteArray authorities;
    if (!caFile.isEmpty()) {
        if (!trustedAuthorities(h, caFile, authorities, result.error)) {
            result.failure = TRESTFailure::Settings;
            return result;
        }
        curl_blob blob{authorities.data(), static_cast<size_t>(authorities.size()), CURL_BLOB_NOCOPY};
        curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
    }
    // No CURLOPT_PROXY: http_proxy, https_proxy, all_proxy and no_proxy are read from the
    // environment as the command-line tools do.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 20L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connectTimeoutMs));
    // A backstop for the deadline the progress callback keeps; and a declared length
    // beyond the limit is refused before any of the body is read.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(deadlineMs) + 1000L);
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxReplyBytes));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    switch (method) {
    case TRESTMethod::GET:
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
        break;
    case TRESTMethod::PUT:
        curl_easy_setopt(h, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(h, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_READFUNCTION, onRead);
        curl_easy_setopt(h, CURLOPT_READDATA, &state);
        break;
    case TRESTMethod::POST:
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.constData());
        break;
    }

    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        const bool pastDeadline =
            state.deadlineExpired ||
            (rc == CURLE_OPERATION_TIMEDOUT && Clock::now() - state.started >= std::chrono::milliseconds(deadlineMs));
        if (state.cancelled) {
            result.failure = TRESTFailure::Cancelled;
            result.error = "Cancelled by the user";
        } else if (pastDeadline) {
            result.failure = TRESTFailure::Deadline;
            result.error = "Request deadline reached: the reply was not complete within " +
                           QByteArray::number(deadlineMs) + " ms";
        } else if (state.idleExpired) {
            result.failure = TRESTFailure::Timeout;
            result.error = QByteArray(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT)) + ": no data received for " +
                           QByteArray::number(idleTimeoutMs) + " ms";
        } else if (state.bodyTooLarge || rc == CURLE_FILESIZE_EXCEEDED) {
            result.failure = TRESTFailure::TooLarge;
            result.error = "Reply too large: more than " + QByteArray::number(maxReplyBytes) + " bytes";
        } else if (state.headersTooLarge) {
            result.failure = TRESTFailure::TooLarge;
            result.error = "Reply headers too large: more than " + QByteArray::number(maxHeaderBytes) + " bytes";
        } else {
            result.error = errorBuffer[0] ? QByteArray(errorBuffer) : QByteArray(curl_easy_strerror(rc));
            long verifyResult = 0;
            curl_easy_getinfo(h, CURLINFO_SSL_VERIFYRESULT, &verifyResult);
            result.failure = failureOf(rc, verifyResult, result.error, https);
        }
        while (result.error.endsWith('\n')) result.error.chop(1);
        long sent = 0;
        result.requestSent = curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0;
        return result;
    }

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    result.status = static_cast<int>(status);
    char* contentType = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        result.contentType = contentType;
    result.ok = true;
    return result;
}
