/*
 * Turns one request for the server's configuration record into a TrialOutcome, a message for the
 * physician and a technical line. TryServer refuses malformed addresses locally, builds
 * ServerSettings from the fields and runs the request through TRESTSet with its time-outs and
 * waiter. Failures thrown by the client are sorted by their kind and status, and an answer is
 * judged by FromStatus from its status and whether it parsed as a record. NormalizeServerAddress
 * and IsLoopbackAddress are also used by the window before it saves.
 */
#include "configure/server_trial.h"

#include <QUrl>
#include <exception>

#include "client/exchange.h"
#include "vk_version.h"

QString NormalizeServerAddress(const QString& address) {
    QString base = address.trimmed();
    while (base.endsWith(u'/')) base.chop(1);
    return base;
}

namespace {

TrialResult Result(TrialOutcome outcome, const QString& message, const QString& technical = {}) {
    return TrialResult{outcome, message, technical};
}

// What an answer with this status tells, once the request got one.
TrialResult FromStatus(const TRESTResponse& response, const TCovid19Sistema* sistema) {
    const int status = response.StatusCode;
    // A refusal of the login wins over whatever the body holds.
    if (status == 401 || status == 403)
        return Result(TrialOutcome::Refused,
                      QStringLiteral("O servidor respondeu, mas recusou o usuário ou a senha. "
                                     "Confira os dois e tente de novo."),
                      response.StatusText);
    // Accepted needs both a 2xx status and a parsed record. Any other case, such as a 2xx without
    // a record or a 404, becomes NotRegistry.
    if (status >= 200 && status < 300 && sistema) {
        QString message = QStringLiteral("O servidor respondeu e aceitou o usuário e a senha.");
        // The version comparison is an exact text match. A mismatch is still Accepted, with a
        // warning appended.
        if (sistema->Valor != QLatin1String(VK_VERSION))
            message += QStringLiteral(" Atenção: o servidor pede a versão %1 do programa; esta é a %2.")
                           .arg(sistema->Valor, QLatin1String(VK_VERSION));
        return Result(TrialOutcome::Accepted, message, response.StatusText);
    }
    return Result(TrialOutcome::NotRegistry,
                  QStringLiteral("O servidor respondeu, mas não como o servidor do registro. "
                                 "Confira o endereço."),
                  response.StatusText);
}

// A request the client refused before or during the TLS handshake: each fault its sentence.
TrialResult FromRefusal(const ERESTError& e) {
    QString message;
    // The three certificate cases and the default keep Certificate; only TLS, redirect and the
    // settings fault change it.
    TrialOutcome outcome = TrialOutcome::Certificate;
    switch (e.failure()) {
    case TRESTFailure::CertificateUnknownAuthority:
        message = QStringLiteral("O certificado do servidor foi emitido por uma autoridade certificadora "
                                 "desconhecida. Se o registro usa uma autoridade própria, escolha o arquivo "
                                 "dela em \"Autoridade certificadora\"; senão, avise o responsável pelo servidor.");
        break;
    case TRESTFailure::CertificateWrongName:
        message = QStringLiteral("O certificado apresentado é de outro endereço, não deste. Confira o endereço "
                                 "ou avise o responsável pelo servidor.");
        break;
    case TRESTFailure::CertificateExpired:
        message = QStringLiteral("O certificado do servidor está vencido ou ainda não vale. Confira a data e a "
                                 "hora deste computador e avise o responsável pelo servidor.");
        break;
    case TRESTFailure::OutdatedTLS:
        outcome = TrialOutcome::OutdatedTLS;
        message = QStringLiteral("O servidor só oferece uma versão antiga e insegura de TLS (anterior à 1.2), "
                                 "e a conexão foi recusada. Avise o responsável pelo servidor.");
        break;
    case TRESTFailure::InsecureRedirect:
        outcome = TrialOutcome::InsecureRedirect;
        message = QStringLiteral("O servidor desviou o pedido para um endereço sem proteção (http://), e o "
                                 "pedido foi recusado. Confira o endereço ou avise o responsável pelo servidor.");
        break;
    // The only settings input this request uses beyond the fields is the authority file, so this
    // failure is reported as BadCAFile.
    case TRESTFailure::Settings:
        outcome = TrialOutcome::BadCAFile;
        message = QStringLiteral("O arquivo da autoridade certificadora não pode ser lido ou não contém um "
                                 "certificado PEM. Confira o arquivo escolhido.");
        break;
    default:
        message = QStringLiteral("O certificado do servidor não foi aceito, e a conexão não seria segura. "
                                 "Avise o responsável pelo servidor.");
        break;
    }
    // The technical line is the client's own error text.
    return Result(outcome, message, e.message());
}

}  // namespace

bool IsLoopbackAddress(const QString& address) {
    const QString host = QUrl(NormalizeServerAddress(address)).host().toLower();
    if (host == QLatin1String("localhost") || host == QLatin1String("::1")) return true;
    const QStringList parts = host.split(u'.');
    // Only a dotted host of four parts that starts with 127 can match: "127.0.0.1.example.org" has
    // six parts and fails.
    if (parts.size() != 4 || parts[0] != QLatin1String("127")) return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0 || n > 255) return false;
    }
    return true;
}

TrialResult TryServer(const QString& address, const QString& user, const QString& password, int timeoutMs,
                      const QString& caFile, TRESTWaiter* waiter) {
    const QString base = NormalizeServerAddress(address);
    // Strict parsing. An address without a scheme, such as "reg.org", has no host and is refused
    // here before anything is sent.
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return Result(TrialOutcome::BadAddress,
                      QStringLiteral("O endereço deve começar com http:// ou https://, "
                                     "por exemplo https://registro.exemplo.org.br."));
    if (!url.userInfo().isEmpty())
        return Result(TrialOutcome::BadAddress,
                      QStringLiteral("O endereço não pode conter usuário nem senha (usuário:senha@): "
                                     "informe-os nos campos Usuário e Senha."));

    ServerSettings settings;
    settings.ServerBaseURL = base;
    settings.ServerUserName = user;
    settings.ServerPassword = password;
    // An empty file name leaves only the system's authorities.
    settings.ServerCACertificate = caFile.trimmed();
    TRESTSet rest(settings);
    // One value bounds both the connection and the wait for the answer.
    rest.connectTimeoutMs = timeoutMs;
    rest.replyTimeoutMs = timeoutMs;
    rest.waiter = waiter;
    TRESTLookup<TCovid19Sistema> reply;
    try {
        reply = rest.GetSistema();
    } catch (const ERESTError& e) {
        // Cancellation is checked first, so it is never reported as a missing answer.
        if (e.failure() == TRESTFailure::Cancelled)
            return Result(TrialOutcome::Cancelled,
                          QStringLiteral("Teste cancelado antes da resposta do servidor."), e.message());
        // TLS, redirect and settings faults are sorted before the status, so a refused handshake
        // never reads as NoAnswer.
        if (IsTLSFailure(e.failure()) || e.failure() == TRESTFailure::InsecureRedirect ||
            e.failure() == TRESTFailure::Settings)
            return FromRefusal(e);
        // Any other failure with a status below 500, or with none, is reported as NoAnswer.
        if (e.reply().StatusCode >= 500)
            return Result(TrialOutcome::ServerError,
                          QStringLiteral("O servidor respondeu com um erro. Tente mais tarde ou "
                                         "avise o responsável pelo servidor."),
                          e.message());
        return Result(TrialOutcome::NoAnswer,
                      QStringLiteral("O servidor não respondeu. Confira o endereço e a conexão "
                                     "com a rede."),
                      e.message());
    } catch (const std::exception&) {
        return FromStatus(reply, nullptr);
    }
    try {
        // Record() throws when the body is not a record. The catch below then judges the answer by
        // its status alone, so a 401 still reads as Refused.
        const auto sistema = reply.Record();
        return FromStatus(reply, sistema.get());
    } catch (const std::exception&) {
        // The answer was not a record: its status says whether the login was refused.
        return FromStatus(reply, nullptr);
    }
}
