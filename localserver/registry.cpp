/*
 * Stores case records in SQLite as JSON, one row per CPF key, next to a table of physicians keyed
 * by case-folded CRM and an audit log. Each method takes a connection from m_pool. The writes that
 * touch several rows run inside a WriteTransaction and commit only at their end, so an early
 * return or an exception leaves nothing committed. Inserting or replacing a case also refreshes
 * its physician's row on the same connection. A write counts as the physician's own when the
 * stored crm_chave equals the key of the record's CRM.
 */
#include "registry.h"

#include <QDateTime>
#include <limits>

#include "records/json.h"

namespace {

const char* const kSchema = R"sql(
CREATE TABLE IF NOT EXISTS cadastro (
    id          INTEGER PRIMARY KEY AUTOINCREMENT,
    cpf_chave   TEXT NOT NULL UNIQUE,
    crm_chave   TEXT NOT NULL,
    registro    TEXT NOT NULL,
    alterado_em TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS medico (
    id              INTEGER PRIMARY KEY AUTOINCREMENT,
    crm_chave       TEXT NOT NULL UNIQUE,
    crmuf           TEXT NOT NULL,
    medico          TEXT NOT NULL,
    medico_email    TEXT NOT NULL,
    medico_telefone TEXT NOT NULL,
    medico_sus      INTEGER NOT NULL,
    medico_conv     INTEGER NOT NULL,
    medico_part     INTEGER NOT NULL,
    qualservico     TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS auditoria (
    id              INTEGER PRIMARY KEY AUTOINCREMENT,
    recebido_em     TEXT NOT NULL,
    operacao        TEXT NOT NULL,
    id_covid19      INTEGER NOT NULL,
    ip              TEXT NOT NULL,
    nome_computador TEXT NOT NULL,
    origem          TEXT NOT NULL,
    texto           TEXT NOT NULL
);
)sql";

std::string utf8(const QString& s) { return s.toStdString(); }

// The text is fixed-width ISO 8601 in UTC with milliseconds, so for alterado_em and recebido_em
// the text order is also the time order.
std::string nowUtc() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

std::string recordJson(const TCovid19& r) { return ObjectToJsonString(r).toStdString(); }

}  // namespace

const char* const Registry::kDemoCrm = "12345-SP";

// The schema is applied on every construction, so a new file gets its tables before any other
// method runs.
Registry::Registry(const std::string& dbPath) : m_pool(dbPath) { createSchema(); }

void Registry::createSchema() {
    auto c = m_pool.acquire();
    WriteTransaction t(*c);
    c->exec(kSchema);
    t.commit();
}

// Only the digits are kept, so "123.456.789-09" and "12345678909" give the same key and find the
// same case.
std::string Registry::cpfKey(const QString& cpf) {
    QString digits;
    for (QChar ch : cpf)
        if (ch >= u'0' && ch <= u'9') digits += ch;
    // A text without digits is no CPF; keep it whole so it still finds only itself.
    return utf8(digits.isEmpty() ? cpf : digits);
}

// Case-folding makes "12345-sp" and "12345-SP" one physician, while crmuf keeps the spelling from
// the latest write.
std::string Registry::crmKey(const QString& crm) { return utf8(crm.toCaseFolded()); }

// Fills only the physician fields of a TCovid19; the id set is the medico row's id, not a case id.
// Gives nullopt when the key has no row.
std::optional<TCovid19> Registry::findPhysician(const QString& crm) {
    auto c = m_pool.acquire();
    auto q = c->prepare(
        "SELECT id, crmuf, medico, medico_email, medico_telefone, medico_sus, medico_conv, "
        "medico_part, qualservico FROM medico WHERE crm_chave = ?1");
    q.bind(1, crmKey(crm));
    if (!q.step()) return std::nullopt;
    TCovid19 r;
    r.SetId(static_cast<int32_t>(q.integer(0)));
    r.SetCRM(QString::fromStdString(q.text(1)));
    r.SetMedico(QString::fromStdString(q.text(2)));
    r.SetMedicoEmail(QString::fromStdString(q.text(3)));
    r.SetMedicoTelefone(QString::fromStdString(q.text(4)));
    r.SetMedicoSus(q.integer(5) != 0);
    r.SetMedicoConv(q.integer(6) != 0);
    r.SetMedicoPart(q.integer(7) != 0);
    r.SetQualServico(QString::fromStdString(q.text(8)));
    return r;
}

// Gives the stored JSON text as it is, with no parsing, or nullopt when no case has this CPF key.
std::optional<std::string> Registry::findRecordJson(const QString& cpf) {
    auto c = m_pool.acquire();
    auto q = c->prepare("SELECT registro FROM cadastro WHERE cpf_chave = ?1");
    q.bind(1, cpfKey(cpf));
    if (!q.step()) return std::nullopt;
    return q.text(0);
}

// Runs on the caller's connection, so it joins the caller's transaction. On an existing CRM key
// every field is overwritten, and the last write wins.
void Registry::upsertPhysician(Connection& c, const TCovid19& r) {
    c.prepare(
         "INSERT INTO medico (crm_chave, crmuf, medico, medico_email, medico_telefone, medico_sus, "
         "medico_conv, medico_part, qualservico) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9) "
         "ON CONFLICT (crm_chave) DO UPDATE SET crmuf = excluded.crmuf, medico = excluded.medico, "
         "medico_email = excluded.medico_email, medico_telefone = excluded.medico_telefone, "
         "medico_sus = excluded.medico_sus, medico_conv = excluded.medico_conv, "
         "medico_part = excluded.medico_part, qualservico = excluded.qualservico")
        .bind(1, crmKey(r.GetCRM()))
        .bind(2, utf8(r.GetCRM()))
        .bind(3, utf8(r.GetMedico()))
        .bind(4, utf8(r.GetMedicoEmail()))
        .bind(5, utf8(r.GetMedicoTelefone()))
        .bind(6, int64_t{r.GetMedicoSus()})
        .bind(7, int64_t{r.GetMedicoConv()})
        .bind(8, int64_t{r.GetMedicoPart()})
        .bind(9, utf8(r.GetQualServico()))
        .run();
}

// Inserting in two steps lets the stored JSON carry its own row id. The first step inserts a row
// with an empty registro to obtain the id, and the second writes the record with SetId applied.
// The id must fit the record's int32 id field.
Registry::WriteResult Registry::insertRecord(TCovid19 record) {
    auto c = m_pool.acquire();
    WriteTransaction t(*c);
    // The UNIQUE key decides a CPF race inside the write lock: no check-then-insert gap.
    try {
        c->prepare("INSERT INTO cadastro (cpf_chave, crm_chave, registro, alterado_em) VALUES (?1, ?2, '', ?3)")
            .bind(1, cpfKey(record.GetPacienteCpf()))
            .bind(2, crmKey(record.GetCRM()))
            .bind(3, nowUtc())
            .run();
    } catch (const SqliteError& e) {
        // A UNIQUE failure on cpf_chave means another case already has this CPF; the transaction
        // is left uncommitted.
        if (e.isConstraint()) return {Outcome::Conflict};
        throw;
    }
    int64_t id = c->lastInsertRowid();
    if (id > std::numeric_limits<int32_t>::max())
        throw std::runtime_error("record numbers exhausted");  // rolled back: nothing stored
    record.SetId(static_cast<int32_t>(id));
    // The placeholder '' is replaced before commit, so no committed row ever has an empty
    // registro.
    c->prepare("UPDATE cadastro SET registro = ?1 WHERE id = ?2").bind(1, recordJson(record)).bind(2, id).run();
    upsertPhysician(*c, record);
    t.commit();
    return {Outcome::Done, static_cast<int32_t>(id)};
}

// The owner check reads crm_chave inside the write transaction, so no other write can change the
// owner between the check and the update. A record whose CRM key differs is refused, not
// reassigned.
Registry::WriteResult Registry::replaceRecord(int64_t id, TCovid19 record) {
    auto c = m_pool.acquire();
    WriteTransaction t(*c);
    auto q = c->prepare("SELECT crm_chave FROM cadastro WHERE id = ?1");
    q.bind(1, id);
    if (!q.step()) return {Outcome::NotFound};
    // A physician changes only his own records.
    if (q.text(0) != crmKey(record.GetCRM())) return {Outcome::Forbidden};
    record.SetId(static_cast<int32_t>(id));
    try {
        // cpf_chave is rewritten too, so a corrected CPF moves the case to its new key. crm_chave
        // is not updated, so ownership never changes here.
        c->prepare("UPDATE cadastro SET cpf_chave = ?1, registro = ?2, alterado_em = ?3 WHERE id = ?4")
            .bind(1, cpfKey(record.GetPacienteCpf()))
            .bind(2, recordJson(record))
            .bind(3, nowUtc())
            .bind(4, id)
            .run();
    } catch (const SqliteError& e) {
        // The record was moved onto a CPF that another record holds.
        if (e.isConstraint()) return {Outcome::Conflict};
        throw;
    }
    upsertPhysician(*c, record);
    t.commit();
    return {Outcome::Done, static_cast<int32_t>(id)};
}

// One statement with no explicit transaction. e.remoteAddress is stored in origem and e.ip in ip,
// and the new audit row's id is returned.
int64_t Registry::addAudit(const AuditEntry& e) {
    auto c = m_pool.acquire();
    c->prepare(
         "INSERT INTO auditoria (recebido_em, operacao, id_covid19, ip, nome_computador, origem, texto) "
         "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)")
        .bind(1, nowUtc())
        .bind(2, e.operacao)
        .bind(3, e.idCovid19)
        .bind(4, e.ip)
        .bind(5, e.nomeComputador)
        .bind(6, e.remoteAddress)
        .bind(7, e.text)
        .run();
    return c->lastInsertRowid();
}

// DO NOTHING keeps an existing demo physician row unchanged, so repeated seeding is harmless and
// later edits survive. The row has the SUS and insurance flags set and the private-practice flag
// clear.
void Registry::seedDemoPhysician() {
    auto c = m_pool.acquire();
    c->prepare(
         "INSERT INTO medico (crm_chave, crmuf, medico, medico_email, medico_telefone, medico_sus, "
         "medico_conv, medico_part, qualservico) VALUES (?1, ?2, ?3, ?4, ?5, 1, 1, 0, ?6) "
         "ON CONFLICT (crm_chave) DO NOTHING")
        .bind(1, crmKey(QString::fromUtf8(kDemoCrm)))
        .bind(2, kDemoCrm)
        .bind(3, "Dra. Demonstração da Silva")
        .bind(4, "demonstracao@example.org")
        .bind(5, "(11) 3333-4444")
        .bind(6, "Hospital de Demonstração")
        .run();
}
