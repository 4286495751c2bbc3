#pragma once

#include <QString>
#include <memory>

#include "records/covid19.h"
#include "records/covid19_sistema.h"
#include "rest.h"
#include "settings.h"

// The window's four REST objects and the six uses made of the server.
// Every use resets client, request and response before it sets anything.
class TRESTSet {
public:
    explicit TRESTSet(const ServerSettings& settings);
    // The objects point at each other.
    TRESTSet(const TRESTSet&) = delete;
    TRESTSet& operator=(const TRESTSet&) = delete;

    TRESTClient RESTClient1;
    TRESTRequest RESTRequest1;
    TRESTResponse RESTResponse1;
    THTTPBasicAuthenticator HTTPBasicAuthenticator1;

    // ServerBaseURL followed by /datasnap/rest/TwsdmCadastro
    QString Base() const;

    std::unique_ptr<TCovid19Sistema> GetSistema();                  // GET Sistema/1
    std::unique_ptr<TCovid19> GetMedico(const QString& aCRM);       // GET Medico/{crm}
    // GET Cadastro/{cpf}; `activity` tells the waiter whether a load or a send is being checked.
    std::unique_ptr<TCovid19> GetCadastro(const QString& aCPF, TRESTActivity activity = TRESTActivity::PatientLookup);
    void PutJsonString(const QString& envelopeJson);                // PUT JsonString
    int PutCadastro(const QString& recordJson);                     // PUT Cadastro, the status
    int PostCadastro(const QString& id, const QString& recordJson); // POST Cadastro/{id}, the status

    // Shortened only by tests; the program uses 30 s.
    int connectTimeoutMs = 30000;
    int replyTimeoutMs = 30000;
    int deadlineMs = 120000;
    qint64 maxReplyBytes = 4 << 20;
    // How every request waits (the window's wait window); null: on the calling thread.
    TRESTWaiter* waiter = nullptr;

private:
    void Reset();
    QString Lookup(const QString& url, TRESTActivity activity);
    ServerSettings m_settings;
};
