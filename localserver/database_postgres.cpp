// The PostgreSQL engine: several server processes may share one database.
#include <pqxx/pqxx>

#include "database.h"

namespace {

// ?1, ?2 ... become $1, $2 ...: the SQL holds no question marks of its own.
std::string dollarParameters(std::string_view sql) {
    std::string out(sql);
    for (char& c : out)
        if (c == '?') c = '$';
    return out;
}

// Runs `f`, turning the library's errors into DbError.
template <class F>
auto translated(F f) -> decltype(f()) {
    try {
        return f();
    } catch (const pqxx::integrity_constraint_violation& e) {
        throw DbError(e.what(), true);
    } catch (const pqxx::failure& e) {
        throw DbError(e.what());
    }
}

class PostgresConnection final : public Connection {
public:
    explicit PostgresConnection(const std::string& url)
        : m_url(url), m_conn(translated([&] { return std::make_unique<pqxx::connection>(url); })) {}

    // A pooled connection finds out that the server went away (a restart)
    // only when used: then, with nothing of a transaction lost, it connects
    // anew and runs the statement once more.
    template <class F>
    auto retriedOnce(F f) -> decltype(f()) {
        try {
            return f();
        } catch (const pqxx::broken_connection&) {
            if (m_tx) throw;
        }
        m_conn = translated([&] { return std::make_unique<pqxx::connection>(m_url); });
        return f();
    }

    void exec(std::string_view sql) override {
        translated([&] {
            if (m_tx) {
                m_tx->exec(std::string(sql));
                return;
            }
            retriedOnce([&] {
                pqxx::nontransaction n(*m_conn);
                n.exec(std::string(sql));
            });
        });
    }

    std::vector<DbRow> query(std::string_view sql, const std::vector<DbValue>& params) override {
        std::vector<std::string> text;
        text.reserve(params.size());
        for (const auto& p : params) {
            if (auto* s = std::get_if<std::string>(&p))
                text.push_back(*s);
            else
                text.push_back(std::to_string(std::get<int64_t>(p)));
        }
        pqxx::result r = translated([&] {
            const std::string q = dollarParameters(sql);
            if (m_tx) return m_tx->exec_params(q, pqxx::prepare::make_dynamic_params(text));
            return retriedOnce([&] {
                pqxx::nontransaction n(*m_conn);
                return n.exec_params(q, pqxx::prepare::make_dynamic_params(text));
            });
        });
        std::vector<DbRow> rows;
        rows.reserve(r.size());
        for (const auto& row : r) {
            DbRow out;
            out.reserve(row.size());
            for (const auto& field : row) out.emplace_back(field.is_null() ? std::string() : field.c_str());
            rows.push_back(std::move(out));
        }
        return rows;
    }

    void beginWrite() override {
        // BEGIN is sent at once: a broken connection shows here, before anything is written.
        translated([&] { retriedOnce([&] { m_tx = std::make_unique<pqxx::work>(*m_conn); }); });
    }
    void commit() override {
        auto tx = std::move(m_tx);
        translated([&] { tx->commit(); });
    }
    void rollback() override { m_tx.reset(); }  // an open work aborts when destroyed
    bool healthy() const override { return !m_tx && m_conn->is_open(); }

private:
    std::string m_url;
    std::unique_ptr<pqxx::connection> m_conn;
    std::unique_ptr<pqxx::work> m_tx;
};

class PostgresDatabase final : public Database {
public:
    explicit PostgresDatabase(std::string url) : m_url(std::move(url)) {}
    DbEngine engine() const override { return DbEngine::Postgres; }

    void applySchema(std::string_view script) override {
        auto c = acquire();
        WriteTransaction t(*c);
        // CREATE TABLE IF NOT EXISTS races with itself between processes; the lock
        // lets one server create the tables while the others wait.
        c->query("SELECT pg_advisory_xact_lock(7263541)");
        c->exec(script);
        t.commit();
    }

protected:
    std::unique_ptr<Connection> connect() override { return std::make_unique<PostgresConnection>(m_url); }

private:
    std::string m_url;
};

}  // namespace

std::unique_ptr<Database> OpenPostgres(const std::string& url) {
    auto db = std::make_unique<PostgresDatabase>(url);
    // Fail at start, not on the first request, when the database cannot be reached.
    db->acquire();
    return db;
}
