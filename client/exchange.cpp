/*
 * Turns each use of the server into one request on a shared client and request pair. The
 * constructor copies the credentials into the authenticator once. Every use then calls Reset,
 * which returns both objects to their defaults and sets the settings, limits, waiter and links
 * again, so nothing carries over from an earlier use. Lookups put one complete URL in BaseURL and
 * GET it. Writes send a JSON body, either as a PUT to the base plus a resource or as a POST to a
 * full URL. A lookup's reply is parsed into a record only when Record() is called.
 */
#include "client/exchange.h"

#include "records/json.h"

namespace {
const QString kJson = QStringLiteral("application/json");
}

TRESTSet::TRESTSet(const ServerSettings& settings) : m_settings(settings) {
    HTTPBasicAuthenticator1.Username = settings.ServerUserName;
    HTTPBasicAuthenticator1.Password = settings.ServerPassword;
    // Links the objects before any use, so even a use that skipped Reset would find them
    // connected.
    Reset();
}

QString TRESTSet::Base() const { return m_settings.ServerBaseURL + QStringLiteral("/datasnap/rest/TwsdmCadastro"); }

void TRESTSet::Reset() {
    // Defaults come first because both ResetToDefaults calls overwrite the connect time-out, reply
    // time-out, deadline and size limit, which the lines below set again from this object's
    // fields.
    RESTClient1.ResetToDefaults();
    RESTRequest1.ResetToDefaults();
    RESTClient1.Authenticator = &HTTPBasicAuthenticator1;
    // A non-empty problem makes Execute throw before anything is built or sent.
    RESTClient1.SettingsProblem = m_settings.problem;
    RESTClient1.CACertificateFile = m_settings.ServerCACertificate;
    RESTClient1.ConnectTimeoutMs = connectTimeoutMs;
    RESTRequest1.Client = &RESTClient1;
    RESTRequest1.TimeoutMs = replyTimeoutMs;
    RESTRequest1.DeadlineMs = deadlineMs;
    RESTRequest1.MaxReplyBytes = maxReplyBytes;
    // Writes keep Sending; Lookup replaces it with the caller's activity.
    RESTRequest1.Activity = TRESTActivity::Sending;
    RESTClient1.Waiter = waiter;
}

template <class T>
std::unique_ptr<T> TRESTLookup<T>::Record() const {
    // UnwrapResult strips the server's wrapping first; a body that is not a record fails here, not
    // when the reply arrives.
    return JsonToObject<T>(UnwrapResult(Content));
}
// The template is defined in this file, so only these two record types can be used with it.
template struct TRESTLookup<TCovid19Sistema>;
template struct TRESTLookup<TCovid19>;

// A GET of a whole URL.
TRESTResponse TRESTSet::Lookup(const QString& url, TRESTActivity activity) {
    Reset();
    RESTRequest1.Activity = activity;
    RESTClient1.BaseURL = url;
    RESTRequest1.Method = TRESTMethod::GET;
    // Resource is empty after the reset, so FullURL adds no slash and only trims and escapes this
    // URL.
    return RESTRequest1.Execute();
}

TRESTLookup<TCovid19Sistema> TRESTSet::GetSistema() {
    return {Lookup(Base() + QStringLiteral("/Sistema/1"), TRESTActivity::VersionCheck)};
}

TRESTLookup<TCovid19> TRESTSet::GetMedico(const QString& aCRM) {
    // EncodePathSegment escapes every reserved byte, so "12/3" becomes "12%2F3" and stays one
    // segment instead of adding a path level.
    return {Lookup(Base() + QStringLiteral("/Medico/") + EncodePathSegment(aCRM), TRESTActivity::PhysicianLookup)};
}

TRESTLookup<TCovid19> TRESTSet::GetCadastro(const QString& aCPF, TRESTActivity activity) {
    return {Lookup(Base() + QStringLiteral("/Cadastro/") + EncodePathSegment(aCPF), activity)};
}

TRESTResponse TRESTSet::Write(TRESTWrite use, const QString& json, const QString& id) {
    Reset();
    // The two PUTs address the base with a resource; the POST puts its whole URL in the base.
    switch (use) {
    case TRESTWrite::Envelope:
        RESTClient1.BaseURL = Base();
        RESTRequest1.Resource = QStringLiteral("/JsonString");
        RESTRequest1.Method = TRESTMethod::PUT;
        break;
    case TRESTWrite::NewRecord:
        RESTClient1.BaseURL = Base();
        RESTRequest1.Resource = QStringLiteral("/Cadastro");
        RESTRequest1.Method = TRESTMethod::PUT;
        break;
    case TRESTWrite::ChangedRecord:
        RESTClient1.BaseURL = Base() + QStringLiteral("/Cadastro/") + EncodePathSegment(id);
        RESTRequest1.Method = TRESTMethod::POST;
        break;
    }
    // AddBody appends, so the body is cleared first to hold only this JSON text.
    RESTRequest1.ClearBody();
    RESTRequest1.AddBody(json, kJson);
    return RESTRequest1.Execute();
}
