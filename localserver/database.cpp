#include "database.h"

#include <sqlite3.h>

namespace {

constexpr int kBusyTimeoutMs = 10000;
constexpr size_t kMaxIdleConnections = 16;

[[noreturn]] void fail(sqlite3* db, int code, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    throw SqliteError(db ? sqlite3_extended_errcode(db) : code, message);
}

}  // namespace

bool SqliteError::isConstraint() const { return (code & 0xff) == SQLITE_CONSTRAINT; }

Statement::Statement(sqlite3* db, std::string_view sql) : m_db(db) {
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &m_stmt, nullptr);
    if (rc != SQLITE_OK) fail(db, rc, "prepare");
}

Statement::~Statement() { sqlite3_finalize(m_stmt); }

Statement& Statement::bind(int index, std::string_view text) {
    int rc = sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    if (rc != SQLITE_OK) fail(m_db, rc, "bind");
    return *this;
}

Statement& Statement::bind(int index, int64_t value) {
    int rc = sqlite3_bind_int64(m_stmt, index, value);
    if (rc != SQLITE_OK) fail(m_db, rc, "bind");
    return *this;
}

bool Statement::step() {
    int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    fail(m_db, rc, "step");
}

std::string Statement::text(int column) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    int n = sqlite3_column_bytes(m_stmt, column);
    return p ? std::string(p, static_cast<size_t>(n)) : std::string();
}

int64_t Statement::integer(int column) const { return sqlite3_column_int64(m_stmt, column); }

Connection::Connection(const std::string& path) {
    int rc = sqlite3_open_v2(path.c_str(), &m_db,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "cannot open database " + path + ": " +
                              (m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        sqlite3_close(m_db);
        m_db = nullptr;
        throw SqliteError(rc, message);
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
    {
        Statement wal(m_db, "PRAGMA journal_mode=WAL");
        if (!wal.step() || wal.text(0) != "wal") {
            sqlite3_close(m_db);
            m_db = nullptr;
            throw SqliteError(SQLITE_ERROR, "cannot switch " + path + " to WAL mode");
        }
    }
    // In WAL mode NORMAL never corrupts the file; it may lose the last commits on power loss.
    exec("PRAGMA synchronous=NORMAL");
}

Connection::~Connection() { sqlite3_close(m_db); }

void Connection::exec(std::string_view sql) {
    std::string s(sql);
    char* err = nullptr;
    int rc = sqlite3_exec(m_db, s.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string message = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw SqliteError(sqlite3_extended_errcode(m_db), message);
    }
}

int64_t Connection::lastInsertRowid() const { return sqlite3_last_insert_rowid(m_db); }

ConnectionPool::ConnectionPool(std::string path) : m_path(std::move(path)) {}

ConnectionPool::~ConnectionPool() = default;

ConnectionPool::Lease ConnectionPool::acquire() {
    {
        std::lock_guard lock(m_mutex);
        if (!m_idle.empty()) {
            auto c = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(c));
        }
    }
    return Lease(*this, std::make_unique<Connection>(m_path));
}

void ConnectionPool::release(std::unique_ptr<Connection> c) {
    if (!c) return;
    std::lock_guard lock(m_mutex);
    if (m_idle.size() < kMaxIdleConnections) m_idle.push_back(std::move(c));
}

WriteTransaction::WriteTransaction(Connection& c) : m_conn(c) { m_conn.exec("BEGIN IMMEDIATE"); }

WriteTransaction::~WriteTransaction() {
    if (!m_done) {
        try {
            m_conn.exec("ROLLBACK");
        } catch (...) {
            // Nothing left to undo: SQLite already rolled back after the error.
        }
    }
}

void WriteTransaction::commit() {
    m_conn.exec("COMMIT");
    m_done = true;
}
