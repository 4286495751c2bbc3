#include "server_trial.h"

#include <QUrl>
#include <exception>

#include "server/exchange.h"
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
    if (status == 401 || status == 403)
        return Result(TrialOutcome::Refused,
                      QStringLiteral("O servidor respondeu, mas recusou o usuário ou a senha. "
                                     "Confira os dois e tente de novo."),
                      response.StatusText);
    if (status >= 200 && status < 300 && sistema) {
        QString message = QStringLiteral("O servidor respondeu e aceitou o usuário e a senha.");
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

}  // namespace

TrialResult TryServer(const QString& address, const QString& user, const QString& password, int timeoutMs,
                      TRESTWaiter* waiter) {
    const QString base = NormalizeServerAddress(address);
    const QUrl url(base, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() ||
        (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return Result(TrialOutcome::BadAddress,
                      QStringLiteral("O endereço deve começar com http:// ou https://, "
                                     "por exemplo https://registro.exemplo.org.br."));

    ServerSettings settings;
    settings.ServerBaseURL = base;
    settings.ServerUserName = user;
    settings.ServerPassword = password;
    TRESTSet rest(settings);
    rest.connectTimeoutMs = timeoutMs;
    rest.replyTimeoutMs = timeoutMs;
    rest.waiter = waiter;
    try {
        const auto sistema = rest.GetSistema();
        return FromStatus(rest.RESTResponse1, sistema.get());
    } catch (const ERESTError& e) {
        if (e.failure() == TRESTFailure::Cancelled)
            return Result(TrialOutcome::Cancelled,
                          QStringLiteral("Teste cancelado antes da resposta do servidor."), e.message());
        if (rest.RESTResponse1.StatusCode >= 500)
            return Result(TrialOutcome::ServerError,
                          QStringLiteral("O servidor respondeu com um erro. Tente mais tarde ou "
                                         "avise o responsável pelo servidor."),
                          e.message());
        return Result(TrialOutcome::NoAnswer,
                      QStringLiteral("O servidor não respondeu. Confira o endereço e a conexão "
                                     "com a rede."),
                      e.message());
    } catch (const std::exception&) {
        // The answer was not a record: its status says whether the login was refused.
        return FromStatus(rest.RESTResponse1, nullptr);
    }
}
