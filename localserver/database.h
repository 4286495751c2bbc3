#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A failed database call. `constraint`: a UNIQUE or other constraint refused the change.
class DbError : public std::runtime_error {
public:
    DbError(const std::string& message, bool constraint = false)
        : std::runtime_error(message), m_constraint(constraint) {}
    bool isConstraint() const { return m_constraint; }

private:
    bool m_constraint;
};

// A bound value. Values are always bound, never spliced into the SQL.
using DbValue = std::variant<std::string, int64_t>;
// One result row, every column as text (integers in decimal).
using DbRow = std::vector<std::string>;

enum class DbEngine { Sqlite, Postgres };

// One connection of either engine. SQL is written once for both: parameters
// as ?1, ?2 ...; RETURNING and ON CONFLICT as both engines read them.
class Connection {
public:
    virtual ~Connection() = default;
    // Runs a script of statements without parameters.
    virtual void exec(std::string_view sql) = 0;
    virtual std::vector<DbRow> query(std::string_view sql, const std::vector<DbValue>& params = {}) = 0;
    // A transaction that writes: it holds the write lock (SQLite) from its start,
    // so two writers never deadlock upgrading a read lock.
    virtual void beginWrite() = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    // False once the connection is lost: it is then not handed out again.
    virtual bool healthy() const { return true; }
};

// The database behind a location: a PostgreSQL URL (postgresql:// or
// postgres://) or else an SQLite file. Connections are handed out one request
// at a time and kept for the next.
class Database {
public:
    static std::unique_ptr<Database> open(const std::string& location);
    static bool isPostgresUrl(std::string_view location);
    virtual ~Database();

    class Lease {
    public:
        Lease(Database& db, std::unique_ptr<Connection> c) : m_db(db), m_conn(std::move(c)) {}
        ~Lease() { m_db.release(std::move(m_conn)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection* operator->() { return m_conn.get(); }
        Connection& operator*() { return *m_conn; }

    private:
        Database& m_db;
        std::unique_ptr<Connection> m_conn;
    };

    Lease acquire();
    virtual DbEngine engine() const = 0;
    // Creates the tables once, also when several servers start on one database at once.
    virtual void applySchema(std::string_view script) = 0;

protected:
    virtual std::unique_ptr<Connection> connect() = 0;

private:
    void release(std::unique_ptr<Connection> c);

    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

// Rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(Connection& c) : m_conn(c) { m_conn.beginWrite(); }
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;
    void commit();

private:
    Connection& m_conn;
    bool m_done = false;
};

// A consistent copy of a live SQLite database into `target` (replaced when present),
// taken while servers keep writing. Raises DbError.
void BackupSqlite(const std::string& source, const std::string& target);

// The copy's PRAGMA integrity_check answer ("ok" when sound).
std::string SqliteIntegrityCheck(const std::string& path);
