#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>

#include "database.h"
#include "records/covid19.h"

// What the audit table keeps of one envelope.
struct AuditEntry {
    std::string operacao;
    int64_t idCovid19 = 0;
    std::string ip;
    std::string nomeComputador;
    std::string remoteAddress;  // who sent it, as the socket saw it
    std::string text;           // the envelope exactly as received
};

// The registry's records in one SQLite file: case records keyed by CPF,
// physicians keyed by CRM, and the audit trail of envelopes.
class Registry {
public:
    explicit Registry(const std::string& dbPath);

    // The physician record of that CRM (case-insensitive), or nothing.
    std::optional<TCovid19> findPhysician(const QString& crm);
    // The stored JSON text of the record of that CPF, or nothing.
    std::optional<std::string> findRecordJson(const QString& cpf);

    enum class Outcome { Done, Conflict, NotFound, Forbidden };
    struct WriteResult {
        Outcome outcome;
        int32_t id = 0;
    };
    // Stores a new record under the next number (its id is set to that number).
    WriteResult insertRecord(TCovid19 record);
    // Replaces record `id`; refused when the stored record is another physician's.
    WriteResult replaceRecord(int64_t id, TCovid19 record);

    // The number of the audit row.
    int64_t addAudit(const AuditEntry& entry);

    // Inserts the demonstration physician unless that CRM is already known.
    void seedDemoPhysician();

    // Keys under which records are found: the CPF's digits (so 123.456.789-09
    // and 12345678909 are one patient), the CRM case-folded.
    static std::string cpfKey(const QString& cpf);
    static std::string crmKey(const QString& crm);

    static const char* const kDemoCrm;

private:
    void createSchema();
    void upsertPhysician(Connection& c, const TCovid19& record);

    ConnectionPool m_pool;
};
