// Who changed a case and when: every stored version is kept, and a case can be
// removed for good (a wrong one, or a patient's request to be forgotten).
#include <QDateTime>
#include <nlohmann/json.hpp>
#include <set>

#include "registry.h"

namespace {

std::string nowUtc() { return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString(); }

// The CPF key of the case record an audit envelope carries, or "" when it carries none.
std::string envelopeCpfKey(const std::string& envelopeText) {
    auto envelope = nlohmann::json::parse(envelopeText, nullptr, false);
    if (!envelope.is_object()) return {};
    auto inner = envelope.find("jsonstring");
    if (inner == envelope.end() || !inner->is_string()) return {};
    auto record = nlohmann::json::parse(inner->get<std::string>(), nullptr, false);
    if (!record.is_object()) return {};
    auto cpf = record.find("paciente_cpf");
    if (cpf == record.end() || !cpf->is_string()) return {};
    return Registry::cpfKey(QString::fromStdString(cpf->get<std::string>()));
}

}  // namespace

// Databases made before authors were kept get the new columns; the cases
// already stored become the first version of their history, of no known author.
void Registry::upgradeSchema() {
    auto c = m_db->acquire();
    WriteTransaction t(*c);
    if (m_db->engine() == DbEngine::Postgres) {
        c->query("SELECT pg_advisory_xact_lock(7263541)");
        c->exec(
            "ALTER TABLE cadastro ADD COLUMN IF NOT EXISTS autor TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE cadastro ADD COLUMN IF NOT EXISTS origem TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE auditoria ADD COLUMN IF NOT EXISTS autor TEXT NOT NULL DEFAULT '';");
    } else {
        auto hasColumn = [&](const char* table, const char* column) {
            return !c->query("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2",
                             {std::string(table), std::string(column)})
                        .empty();
        };
        if (!hasColumn("cadastro", "autor")) c->exec("ALTER TABLE cadastro ADD COLUMN autor TEXT NOT NULL DEFAULT ''");
        if (!hasColumn("cadastro", "origem")) c->exec("ALTER TABLE cadastro ADD COLUMN origem TEXT NOT NULL DEFAULT ''");
        if (!hasColumn("auditoria", "autor")) c->exec("ALTER TABLE auditoria ADD COLUMN autor TEXT NOT NULL DEFAULT ''");
    }
    c->query(
        "INSERT INTO cadastro_versao (cadastro_id, cpf_chave, registro, gravado_em, autor, origem, operacao) "
        "SELECT id, cpf_chave, registro, alterado_em, autor, origem, 'insert' FROM cadastro c "
        "WHERE NOT EXISTS (SELECT 1 FROM cadastro_versao v WHERE v.cadastro_id = c.id)");
    t.commit();
}

void Registry::keepVersion(Connection& c, int64_t id, const std::string& operation) {
    c.query(
        "INSERT INTO cadastro_versao (cadastro_id, cpf_chave, registro, gravado_em, autor, origem, operacao) "
        "SELECT id, cpf_chave, registro, alterado_em, autor, origem, ?2 FROM cadastro WHERE id = ?1",
        {id, operation});
}

std::vector<CaseVersion> Registry::caseHistory(const QString& cpf) {
    auto c = m_db->acquire();
    // The record that holds the CPF now, or one that held it in an earlier version.
    auto rows = c->query(
        "SELECT id, gravado_em, autor, origem, operacao, cadastro_id FROM cadastro_versao WHERE cadastro_id IN "
        "(SELECT id FROM cadastro WHERE cpf_chave = ?1 UNION SELECT cadastro_id FROM cadastro_versao WHERE cpf_chave = ?1) "
        "ORDER BY cadastro_id, id",
        {cpfKey(cpf)});
    std::vector<CaseVersion> out;
    std::string record;
    int64_t n = 0;
    for (auto& row : rows) {
        if (row[5] != record) {
            record = row[5];
            n = 0;
        }
        out.push_back({++n, std::move(row[1]), std::move(row[2]), std::move(row[3]), std::move(row[4])});
    }
    return out;
}

std::optional<int64_t> Registry::removeCase(const QString& cpf, const Author& author) {
    const std::string key = cpfKey(cpf);
    auto c = m_db->acquire();
    auto found = c->query("SELECT id FROM cadastro WHERE cpf_chave = ?1", {key});
    if (found.empty()) return std::nullopt;
    const int64_t id = std::stoll(found[0][0]);
    // Every CPF the case was ever stored under: the audit envelopes may carry any of them.
    std::set<std::string> keys{key};
    for (const auto& row : c->query("SELECT DISTINCT cpf_chave FROM cadastro_versao WHERE cadastro_id = ?1", {id}))
        keys.insert(row[0]);

    // The envelopes are read in pages outside the write, so servers keep storing meanwhile.
    std::vector<int64_t> carrying;
    constexpr int64_t kPage = 500;
    for (int64_t after = 0;;) {
        auto rows = c->query(
            "SELECT id, texto, id_covid19 FROM auditoria WHERE id > ?1 AND texto <> '' ORDER BY id LIMIT ?2",
            {after, kPage});
        for (const auto& row : rows)
            if (row[2] == std::to_string(id) || keys.count(envelopeCpfKey(row[1]))) carrying.push_back(std::stoll(row[0]));
        if (static_cast<int64_t>(rows.size()) < kPage) break;
        after = std::stoll(rows.back()[0]);
    }

    WriteTransaction t(*c);
    if (c->query("DELETE FROM cadastro WHERE id = ?1 RETURNING id", {id}).empty()) return std::nullopt;
    c->query("DELETE FROM cadastro_versao WHERE cadastro_id = ?1", {id});
    c->query("DELETE FROM painel_caso WHERE id = ?1", {id});  // the panel counts it no more
    for (int64_t audit : carrying) c->query("UPDATE auditoria SET texto = '' WHERE id = ?1", {audit});
    c->query(
        "INSERT INTO auditoria (recebido_em, operacao, id_covid19, ip, nome_computador, origem, texto, autor) "
        "VALUES (?1, 'Remove', ?2, '', '', ?3, '', ?4)",
        {nowUtc(), id, author.address, author.login});
    t.commit();
    return id;
}
