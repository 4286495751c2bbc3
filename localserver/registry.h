#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "database.h"
#include "records/covid19.h"

// What the audit table keeps of one envelope.
struct AuditEntry {
    std::string operacao;
    int64_t idCovid19 = 0;
    std::string ip;
    std::string nomeComputador;
    std::string remoteAddress;  // who sent it, as the server saw it
    std::string author;         // the login that sent it
    std::string text;           // the envelope exactly as received
};

// Who made a change, as the server knows it: never taken from the body.
struct Author {
    std::string login;
    std::string address;  // the client's address as the server saw it
};

// One stored version of a case record, as the operator's history shows it.
struct CaseVersion {
    int64_t version = 0;  // 1 for the first one stored
    std::string storedAt;  // the server's time, UTC
    std::string author;
    std::string address;
    std::string operation;  // "insert" or "update"
};

// Who sends a request: the administration login, or a physician's own login,
// bound to his CRM.
struct Caller {
    bool admin = false;
    std::string crmKey;  // Registry::crmKey of the physician's CRM; empty for the administration login
    std::string login;   // the user name that authenticated
    bool researcher = false;  // sees the panel's counts and nothing else

    static Caller administrator(std::string login = {}) { return {true, {}, std::move(login)}; }
    static Caller physician(const QString& crm, std::string login = {});
    static Caller researcherLogin(std::string login = {}) { return {false, {}, std::move(login), true}; }
    // Records of that CRM key are this caller's to see whole and to change.
    bool owns(const std::string& recordCrmKey) const {
        return admin || (!researcher && !crmKey.empty() && recordCrmKey == crmKey);
    }
};

// A physician's login.
struct Account {
    std::string user;
    std::string crm;           // as given when the account was made
    std::string passwordHash;  // Argon2id, in the encoded form that carries its own parameters
    bool researcher = false;   // a researcher's login: no CRM, the panel only
};

// The registry's records in one database (an SQLite file or PostgreSQL):
// case records keyed by CPF, physicians keyed by CRM, physicians' logins, and
// the audit trail of envelopes.
class Registry {
public:
    // `location`: an SQLite file path or a postgresql:// URL. The tables are created when missing.
    explicit Registry(const std::string& location);

    // The physician record of that CRM (case-insensitive), or nothing.
    std::optional<TCovid19> findPhysician(const QString& crm);
    // The stored JSON text of the record of that CPF, or nothing. Another
    // physician's record is answered with a fixed stand-in: enough for the
    // program to refuse it, nothing of the record or its physician.
    std::optional<std::string> findRecordJson(const QString& cpf, const Caller& caller);
    static bool isOtherPhysiciansRecord(const std::string& json);

    enum class Outcome { Done, Conflict, NotFound, Forbidden };
    struct WriteResult {
        Outcome outcome;
        int32_t id = 0;
    };
    // Stores a new record under the next number (its id is set to that number).
    // Forbidden when a physician stores a record naming another CRM.
    // Every version stored is also kept in the history, with `author`.
    WriteResult insertRecord(TCovid19 record, const Caller& caller, const Author& author = {});
    // Replaces record `id`; refused when the stored record or the new one is
    // another physician's. The earlier version stays in the history.
    WriteResult replaceRecord(int64_t id, TCovid19 record, const Caller& caller, const Author& author = {});

    // The number of the audit row.
    int64_t addAudit(const AuditEntry& entry);

    // Every stored version of the case of that CPF, oldest first; empty when there is none.
    std::vector<CaseVersion> caseHistory(const QString& cpf);
    // Removes the case of that CPF with all its versions, and blanks the case
    // data out of the audit envelopes that carried it; an audit row names who
    // removed it and when. The number of the removed record, or nothing.
    std::optional<int64_t> removeCase(const QString& cpf, const Author& author);

    // Inserts the demonstration physician unless that CRM is already known.
    void seedDemoPhysician();

    // False when the user name is taken, also in another case or Unicode form (AccountNameKey).
    bool addAccount(const Account& account);
    // False when there was no such account.
    bool setAccountPassword(const std::string& user, const std::string& passwordHash);
    // False when there was no such account.
    bool removeAccount(const std::string& user);
    std::optional<Account> findAccount(const std::string& user);
    std::vector<Account> accounts();

    // Every stored case record (its JSON text) in number order, those last
    // stored on or after `since` (an ISO 8601 date or date-time, UTC; "" for all).
    // Read in pages, so the memory used does not grow with the registry.
    void forEachCase(const std::string& since, const std::function<void(const std::string& json)>& f);

    // The key of the pseudonyms in research exports, made on first use and kept
    // in the database only.
    std::string pseudonymKey();

    // Stores the records in one transaction, each under the next number (its id
    // set to it); a record whose CPF is taken is skipped and its id set to 0.
    // Returns how many were stored.
    size_t insertRecords(std::vector<TCovid19>& records);

    DbEngine engine() const { return m_db->engine(); }
    // For the panel's read-only summaries.
    Database& database() { return *m_db; }

    // Keys under which records are found: the CPF's digits (so 123.456.789-09
    // and 12345678909 are one patient), the CRM case-folded.
    static std::string cpfKey(const QString& cpf);
    static std::string crmKey(const QString& crm);

    static const char* const kDemoCrm;

private:
    void addRoleColumn();
    void upsertPhysician(Connection& c, const TCovid19& record);
    void upgradeSchema();
    static void keepVersion(Connection& c, int64_t id, const std::string& operation);

    std::unique_ptr<Database> m_db;
};
