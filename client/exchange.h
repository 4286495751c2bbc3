#pragma once

#include <QString>
#include <memory>

#include "records/covid19.h"
#include "records/covid19_sistema.h"
#include "client/rest.h"
#include "client/settings.h"

// A lookup's reply. The record is read from the body when asked for, so that a
// caller can look at the status first: a body that is no record raises the
// conversion error only then.
template <class T>
struct TRESTLookup : TRESTResponse {
    // The body with the server's wrapping taken off, read as a record.
    std::unique_ptr<T> Record() const;
};

// The three writes, each a JSON text with the type application/json.
enum class TRESTWrite {
    Envelope,       // PUT JsonString: the audit envelope
    NewRecord,      // PUT Cadastro
    ChangedRecord,  // POST Cadastro/{id}
};

// The window's REST objects and the six uses made of the server. Every use resets
// client and request before it sets anything, and returns the reply it got.
class TRESTSet {
public:
    explicit TRESTSet(const ServerSettings& settings);
    // The objects point at each other.
    TRESTSet(const TRESTSet&) = delete;
    TRESTSet& operator=(const TRESTSet&) = delete;

    TRESTClient RESTClient1;
    TRESTRequest RESTRequest1;
    THTTPBasicAuthenticator HTTPBasicAuthenticator1;

    // ServerBaseURL followed by /datasnap/rest/TwsdmCadastro
    QString Base() const;

    TRESTLookup<TCovid19Sistema> GetSistema();             // GET Sistema/1
    TRESTLookup<TCovid19> GetMedico(const QString& aCRM);  // GET Medico/{crm}
    // GET Cadastro/{cpf}; `activity` tells the waiter whether a load or a send is being checked.
    TRESTLookup<TCovid19> GetCadastro(const QString& aCPF, TRESTActivity activity = TRESTActivity::PatientLookup);
    // `id`, the record number as the window shows it, is used by ChangedRecord alone.
    TRESTResponse Write(TRESTWrite use, const QString& json, const QString& id = QString());

    // Shortened only by tests; the program uses 30 s.
    int connectTimeoutMs = 30000;
    int replyTimeoutMs = 30000;
    int deadlineMs = 120000;
    qint64 maxReplyBytes = 4 << 20;
    // How every request waits (the window's wait window); null: on the calling thread.
    TRESTWaiter* waiter = nullptr;

private:
    void Reset();
    TRESTResponse Lookup(const QString& url, TRESTActivity activity);
    ServerSettings m_settings;
};
