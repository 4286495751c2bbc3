#include "exchange.h"

#include "records/json.h"

namespace {
const QString kJson = QStringLiteral("application/json");
}

TRESTSet::TRESTSet(const ServerSettings& settings) : m_settings(settings) {
    HTTPBasicAuthenticator1.Username = settings.ServerUserName;
    HTTPBasicAuthenticator1.Password = settings.ServerPassword;
    Reset();
}

QString TRESTSet::Base() const { return m_settings.ServerBaseURL + QStringLiteral("/datasnap/rest/TwsdmCadastro"); }

void TRESTSet::Reset() {
    RESTClient1.ResetToDefaults();
    RESTRequest1.ResetToDefaults();
    RESTResponse1.ResetToDefaults();
    RESTClient1.Authenticator = &HTTPBasicAuthenticator1;
    RESTClient1.SettingsProblem = m_settings.problem;
    RESTClient1.CACertificateFile = m_settings.ServerCACertificate;
    RESTClient1.ConnectTimeoutMs = connectTimeoutMs;
    RESTRequest1.Client = &RESTClient1;
    RESTRequest1.Response = &RESTResponse1;
    RESTRequest1.TimeoutMs = replyTimeoutMs;
    RESTRequest1.DeadlineMs = deadlineMs;
    RESTRequest1.MaxReplyBytes = maxReplyBytes;
    RESTRequest1.Activity = TRESTActivity::Sending;
    RESTClient1.Waiter = waiter;
}

// A GET of a whole URL; the reply body with the server's wrapping taken off.
QString TRESTSet::Lookup(const QString& url, TRESTActivity activity) {
    Reset();
    RESTRequest1.Activity = activity;
    RESTClient1.BaseURL = url;
    RESTRequest1.Method = TRESTMethod::GET;
    RESTRequest1.Execute();
    return UnwrapResult(RESTResponse1.Content);
}

std::unique_ptr<TCovid19Sistema> TRESTSet::GetSistema() {
    return JsonToObject<TCovid19Sistema>(Lookup(Base() + QStringLiteral("/Sistema/1"), TRESTActivity::VersionCheck));
}

std::unique_ptr<TCovid19> TRESTSet::GetMedico(const QString& aCRM) {
    return JsonToObject<TCovid19>(Lookup(Base() + QStringLiteral("/Medico/") + EncodePathSegment(aCRM), TRESTActivity::PhysicianLookup));
}

std::unique_ptr<TCovid19> TRESTSet::GetCadastro(const QString& aCPF, TRESTActivity activity) {
    return JsonToObject<TCovid19>(Lookup(Base() + QStringLiteral("/Cadastro/") + EncodePathSegment(aCPF), activity));
}

void TRESTSet::PutJsonString(const QString& envelopeJson) {
    Reset();
    RESTClient1.BaseURL = Base();
    RESTRequest1.Resource = QStringLiteral("/JsonString");
    RESTRequest1.Method = TRESTMethod::PUT;
    RESTRequest1.ClearBody();
    RESTRequest1.AddBody(envelopeJson, kJson);
    RESTRequest1.Execute();
}

int TRESTSet::PutCadastro(const QString& recordJson) {
    Reset();
    RESTClient1.BaseURL = Base();
    RESTRequest1.Resource = QStringLiteral("/Cadastro");
    RESTRequest1.Method = TRESTMethod::PUT;
    RESTRequest1.ClearBody();
    RESTRequest1.AddBody(recordJson, kJson);
    RESTRequest1.Execute();
    return RESTResponse1.StatusCode;
}

int TRESTSet::PostCadastro(const QString& id, const QString& recordJson) {
    Reset();
    RESTClient1.BaseURL = Base() + QStringLiteral("/Cadastro/") + EncodePathSegment(id);
    RESTRequest1.Method = TRESTMethod::POST;
    RESTRequest1.ClearBody();
    RESTRequest1.AddBody(recordJson, kJson);
    RESTRequest1.Execute();
    return RESTResponse1.StatusCode;
}
