/*
 * Carries out the REST objects' requests through one libcurl transfer each. Execute builds the
 * URL, headers and limits from the client and request. It runs the transfer either directly or
 * through the client's waiter with a cancel flag, then returns a TRESTResponse or throws an
 * ERESTError. Whole URLs escape only the bytes a URL cannot hold, while single path segments
 * escape everything except the unreserved set. Reply bodies are decoded with the charset the reply
 * names, then the client's fallback, then UTF-8. The file also picks the Portuguese advice text
 * for each failure and strips the server's wrapping from lookup bodies.
 */
#include "client/rest.h"

#include <QStringDecoder>
#include <QUrl>
#include <atomic>

#include "client/curl_transfer.h"
#include "checks/text.h"

#include <QFile>

namespace {

// The unreserved characters of RFC 3986; EncodePathSegment keeps only these and escapes every
// other byte.
bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Bytes that may not stand in a URL as they are; '%' is left alone so that
// segments encoded earlier pass unchanged.
bool mustEscapeInUrl(unsigned char c) {
    // Control bytes, space, DEL and every byte of a multi-byte UTF-8 sequence are escaped.
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
    case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
        return true;
    default:
        return false;
    }
}

const char kHex[] = "0123456789ABCDEF";

// The high nibble, then the low one: a space (0x20) becomes "%20", and the byte 0xC3 becomes
// "%C3".
void appendEscaped(QByteArray& out, unsigned char c) {
    out.append('%');
    out.append(kHex[c >> 4]);
    out.append(kHex[c & 15]);
}

// The charset parameter of a Content-Type value; empty when none is named.
QByteArray charsetOf(const QByteArray& contentType) {
    // Part 0 is the media type, so the search starts at 1. For `application/json; charset="utf-8"`
    // the second part's name matches in any case, the quotes are removed and "utf-8" is returned.
    // The first charset parameter wins.
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset") continue;
        QByteArray value = param.mid(eq + 1).trimmed();
        // Requiring two characters keeps a lone quote from counting as both the opening and the
        // closing one.
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        return value.trimmed();
    }
    return {};
}

QString decodeBody(const QByteArray& body, const QByteArray& contentType, const QString& fallback) {
    QByteArray charset = charsetOf(contentType);
    if (charset.isEmpty()) charset = fallback.toLatin1();
    QStringDecoder decoder(charset.constData());
    // A charset name that Qt does not know gives an invalid decoder; decoding then falls back to
    // UTF-8 instead of failing.
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

}  // namespace

// CACertificateFile and Waiter are not touched either; TRESTSet::Reset sets both again after
// calling this.
void TRESTClient::ResetToDefaults() {
    // Authenticator and SettingsProblem belong to the program's settings, not to a request.
    BaseURL.clear();
    RaiseExceptionOn500 = true;
    FallbackCharsetEncoding = QStringLiteral("UTF-8");
    ConnectTimeoutMs = 30000;
}

void TRESTRequest::ResetToDefaults() {
    Method = TRESTMethod::GET;
    Resource.clear();
    ClearBody();
    Accept = QStringLiteral("application/json, text/plain; q=0.9, text/html;q=0.8,");
    AcceptCharset = QStringLiteral("UTF-8, *;q=0.8");
    HandleRedirects = true;
    TimeoutMs = 30000;
    DeadlineMs = 120000;
    MaxReplyBytes = 4 << 20;
    // A caller that wants another activity sets it after the reset.
    Activity = TRESTActivity::VersionCheck;
}

void TRESTRequest::ClearBody() {
    Body.clear();
    ContentType.clear();
}

// Repeated calls concatenate the texts; the last content type replaces the earlier ones.
void TRESTRequest::AddBody(const QString& body, const QString& contentType) {
    Body += body;
    ContentType = contentType;
}

QString TRESTRequest::FullURL() const {
    QString url = TrimBlanks(Client ? Client->BaseURL : QString());
    if (!Resource.isEmpty()) {
        qsizetype skip = 0;
        while (skip < Resource.size() && Resource[skip] == u'/') ++skip;
        // With an empty Resource no slash is added, so a whole URL placed in BaseURL stays as
        // given.
        if (!url.endsWith(u'/')) url += u'/';
        url += Resource.mid(skip);
    }
    QByteArray out;
    for (const char ch : url.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if (mustEscapeInUrl(c))
            appendEscaped(out, c);
        else
            out.append(ch);
    }
    // After escaping, every byte is ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(out);
}

TRESTResponse TRESTRequest::Execute() {
    // Both checks run before any header is built, so nothing goes out when the settings are
    // unusable.
    if (!Client) throw ERESTError(QStringLiteral("REST request failed: the request has no client"));
    if (!Client->SettingsProblem.isEmpty())
        throw ERESTError(QStringLiteral("REST request failed: ") + Client->SettingsProblem, TRESTFailure::Settings);

    CurlTransfer t;
    t.method = Method;
    // FullURL returns only ASCII, so this conversion keeps every character.
    t.url = FullURL().toLatin1();
    // Credentials in the address would travel beside the Basic header and end up in
    // logs and messages; the address itself is left out of this message for that reason.
    if (!QUrl(QString::fromLatin1(t.url)).userInfo().isEmpty())
        throw ERESTError(QStringLiteral("REST request failed: the server address holds a user name or password "
                                        "(user:password@); nothing was sent"),
                         TRESTFailure::AddressWithUserInfo);
    // encodeName gives the path in the local file-system encoding, which is what libcurl opens.
    t.caFile = QFile::encodeName(Client->CACertificateFile);
    if (Client->Authenticator) {
        // "user:password" in UTF-8, then Base64: the pair a and b gives "a:b", sent as "Basic
        // YTpi". The header is added whenever an authenticator is set, even when both fields are
        // empty.
        const QByteArray credentials =
            (Client->Authenticator->Username + u':' + Client->Authenticator->Password).toUtf8();
        t.headers.push_back("Authorization: Basic " + credentials.toBase64());
    }
    t.headers.push_back("Accept: " + Accept.toUtf8());
    t.headers.push_back("Accept-Charset: " + AcceptCharset.toUtf8());
    // A GET sends neither a body nor a Content-Type.
    if (Method != TRESTMethod::GET) {
        // "Content-Type:" alone keeps libcurl from adding a form type of its own.
        t.headers.push_back(ContentType.isEmpty() ? QByteArray("Content-Type:") : "Content-Type: " + ContentType.toUtf8());
        t.body = Body.toUtf8();
    }
    // A redirected write could store the record somewhere else, or turn into a GET
    // whose 200 would read as stored: its 3xx comes back as the answer.
    t.followRedirects = HandleRedirects && Method == TRESTMethod::GET;
    t.connectTimeoutMs = Client->ConnectTimeoutMs;
    t.idleTimeoutMs = TimeoutMs;
    t.deadlineMs = DeadlineMs;
    t.maxReplyBytes = MaxReplyBytes;

    // The flag lives in this frame; the waiter contract says Run returns only after the transfer
    // ends, so the pointer outlives its use.
    std::atomic<bool> cancelled{false};
    t.cancelled = &cancelled;
    CurlResult r;
    if (Client->Waiter)
        Client->Waiter->Run(Activity, [&t, &r] { r = t.perform(); }, [&cancelled] { cancelled = true; });
    else
        r = t.perform();
    // requestSent goes with the error so a caller can tell a write the server may have taken from
    // one that never left.
    if (!r.ok) throw ERESTError(QStringLiteral("REST request failed: ") + QString::fromUtf8(r.error), r.failure, r.requestSent);

    // A fresh reply each time, so nothing of an earlier answer remains.
    TRESTResponse reply;
    reply.StatusCode = r.status;
    reply.StatusText = QString::fromLatin1(r.statusLine);
    reply.Content = decodeBody(r.body, r.contentType, Client->FallbackCharsetEncoding);
    // Only 500 and above throw, with the decoded reply attached; 4xx replies and unfollowed 3xx
    // replies are returned for the caller to judge.
    if (Client->RaiseExceptionOn500 && r.status >= 500) {
        const QString line = reply.StatusText;
        throw ERESTError(line, TRESTFailure::ServerError, true, std::move(reply));
    }
    return reply;
}

// Texts are chosen by failure kind; None, Other and any kind without a case get the generic text
// after the switch.
QString ERESTError::advice() const {
    switch (m_failure) {
    case TRESTFailure::Unreachable:
        return QStringLiteral("Não foi possível falar com o servidor. Verifique a conexão com a internet (e o "
                              "proxy, se a rede usa um) e tente de novo; as respostas continuam na tela.");
    case TRESTFailure::Timeout:
        return QStringLiteral("O servidor não respondeu a tempo. Tente de novo em alguns minutos; as respostas "
                              "continuam na tela.");
    case TRESTFailure::Deadline:
        return QStringLiteral("O servidor demorou demais para concluir a resposta e o pedido foi interrompido. "
                              "Tente de novo mais tarde; as respostas continuam na tela.");
    case TRESTFailure::TooLarge:
        return QStringLiteral("A resposta do servidor é grande demais para ser um cadastro e foi recusada. "
                              "Avise o responsável pelo servidor; as respostas continuam na tela.");
    case TRESTFailure::Certificate:
        return QStringLiteral("O certificado do servidor não foi aceito, e a conexão não seria segura. Não "
                              "envie dados e avise o responsável pelo servidor.");
    case TRESTFailure::CertificateUnknownAuthority:
        return QStringLiteral("O certificado do servidor foi emitido por uma autoridade certificadora que este "
                              "computador não conhece, e a conexão não seria segura: nada foi enviado. Se o "
                              "registro usa uma autoridade própria, informe o arquivo dela no programa "
                              "Configurar servidor (VaskarolConfigurar); senão, avise o responsável pelo "
                              "servidor. As respostas continuam na tela.");
    case TRESTFailure::CertificateWrongName:
        return QStringLiteral("O certificado apresentado é de outro endereço, não do servidor configurado, e a "
                              "conexão não seria segura: nada foi enviado. Confira o endereço do servidor e avise "
                              "o responsável por ele. As respostas continuam na tela.");
    case TRESTFailure::CertificateExpired:
        return QStringLiteral("O certificado do servidor está vencido ou ainda não vale, e a conexão não seria "
                              "segura: nada foi enviado. Confira a data e a hora deste computador e avise o "
                              "responsável pelo servidor. As respostas continuam na tela.");
    case TRESTFailure::OutdatedTLS:
        return QStringLiteral("O servidor só oferece uma versão antiga e insegura de TLS (anterior à 1.2), e a "
                              "conexão foi recusada: nada foi enviado. Avise o responsável pelo servidor. As "
                              "respostas continuam na tela.");
    case TRESTFailure::InsecureRedirect:
        return QStringLiteral("O servidor tentou desviar o pedido para um endereço sem proteção (http://), e o "
                              "pedido foi recusado. Avise o responsável pelo servidor. As respostas continuam na "
                              "tela.");
    case TRESTFailure::AddressWithUserInfo:
        return QStringLiteral("O endereço do servidor não pode conter usuário nem senha (usuário:senha@): nada "
                              "foi enviado. Informe-os em ServerUserName e ServerPassword, ou use o programa "
                              "Configurar servidor (VaskarolConfigurar).");
    case TRESTFailure::Cancelled:
        return QStringLiteral("O pedido ao servidor foi cancelado. As respostas continuam na tela; tente de "
                              "novo quando quiser.");
    case TRESTFailure::Settings:
        return QStringLiteral("As configurações do servidor não podem ser usadas. Corrija o arquivo de "
                              "configurações ou use o programa Configurar servidor (VaskarolConfigurar).");
    case TRESTFailure::ServerError:
        return QStringLiteral("O servidor encontrou um erro e não atendeu o pedido. Tente de novo mais tarde; "
                              "se o erro continuar, avise o responsável pelo servidor.");
    case TRESTFailure::Refused:
        return QStringLiteral("O servidor recusou o registro e nada foi gravado. As respostas continuam na "
                              "tela: corrija o que for preciso ou avise o responsável pelo servidor, e envie "
                              "de novo.");
    case TRESTFailure::None:
    case TRESTFailure::Other:
        break;
    }
    return QStringLiteral("A comunicação com o servidor falhou. Tente de novo; as respostas continuam na tela.");
}

// The five certificate and TLS-version kinds; InsecureRedirect is not counted among them.
bool IsTLSFailure(TRESTFailure failure) {
    switch (failure) {
    case TRESTFailure::Certificate:
    case TRESTFailure::CertificateUnknownAuthority:
    case TRESTFailure::CertificateWrongName:
    case TRESTFailure::CertificateExpired:
    case TRESTFailure::OutdatedTLS:
        return true;
    default:
        return false;
    }
}

// Unlike FullURL, this also escapes '/', '?' and '%': "a b/c" becomes "a%20b%2Fc", and "%" becomes
// "%25", so encoding twice changes the text.
QString EncodePathSegment(const QString& value) {
    QByteArray out;
    for (const char ch : value.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if (isUnreserved(c))
            out.append(ch);
        else
            appendEscaped(out, c);
    }
    return QString::fromLatin1(out);
}

QString UnwrapResult(const QString& body) {
    static const QString prefix = QStringLiteral("{\"result\":[[");
    static const QString suffix = QStringLiteral("]]}");
    QString text = TrimBlanks(body);
    // Each end is checked on its own: `  {"result":[[{"x":1}]]}  ` gives `{"x":1}`, and a body
    // with only the suffix still loses it.
    if (text.startsWith(prefix, Qt::CaseInsensitive)) text.remove(0, prefix.size());
    if (text.endsWith(suffix)) text.chop(suffix.size());
    return text;
}
