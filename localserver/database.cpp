/*
 * Implements the SQLite engine behind the Database and Connection interfaces, and the
 * engine-independent connection pool, write transaction, backup and integrity check.
 * Database::open sends PostgreSQL URLs to OpenPostgres and treats anything else as an SQLite file
 * path. acquire hands out a Lease over an idle or new connection, and the Lease gives it back
 * through release. One SqliteDatabase owns one mutex that all its connections share: beginWrite
 * locks it before BEGIN IMMEDIATE, and commit or rollback unlocks it, so writers in one process
 * queue on the mutex. Each connection prepares a given SQL text once and caches the statement.
 */
#include "database.h"

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

std::unique_ptr<Database> OpenPostgres(const std::string& url);  // database_postgres.cpp

namespace {

// How long a statement waits on a lock held by another process before it fails with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 10000;
// Connections returned beyond this many are destroyed rather than pooled.
constexpr size_t kMaxIdleConnections = 16;

// The low byte of an extended code is its primary code, e.g. SQLITE_CONSTRAINT_UNIQUE 2067 & 0xff
// = 19 = SQLITE_CONSTRAINT, so every constraint subcode marks the DbError as a constraint error.
// Without a handle only the code's generic text is available.
[[noreturn]] void fail(sqlite3* db, int code, std::string_view what) {
    std::string message(what);
    message += ": ";
    message += db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    int extended = db ? sqlite3_extended_errcode(db) : code;
    throw DbError(message, (extended & 0xff) == SQLITE_CONSTRAINT);
}

sqlite3* openSqlite(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    // NOMUTEX drops SQLite's per-connection mutex: a pooled connection is used by one lease at a
    // time. sqlite3_open_v2 can return a handle even on failure, so it is closed before throwing.
    int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "cannot open database " + path + ": " + (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw DbError(message);
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Extended codes are what the 0xff mask in fail and exec expects.
    sqlite3_extended_result_codes(db, 1);
    return db;
}

class SqliteConnection final : public Connection {
public:
    // `writer` is shared by every connection of the process to this file: its
    // writers take turns on it instead of polling SQLite's lock. The busy
    // timeout is left for other processes (an operator's command, a backup).
    explicit SqliteConnection(const std::string& path,
                              std::shared_ptr<std::mutex> writer = std::make_shared<std::mutex>())
        : m_writer(std::move(writer)), m_db(openSqlite(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) {
        // A constructor that throws never runs the destructor, so the handle and any cached
        // statement are closed here by hand.
        try {
            auto mode = query("PRAGMA journal_mode=WAL", {});
            if (mode.empty() || mode[0].empty() || mode[0][0] != "wal")
                throw DbError("cannot switch " + path + " to WAL mode");
            // FULL syncs the log at every commit: an acknowledged case survives a power cut.
            exec("PRAGMA synchronous=FULL");
        } catch (...) {
            closeAll();
            throw;
        }
    }
    // Closing first lets SQLite roll back an open transaction before the shared writer mutex is
    // freed for others.
    ~SqliteConnection() override {
        closeAll();
        releaseWriter();
    }

    void exec(std::string_view sql) override {
        std::string s(sql);
        char* err = nullptr;
        // sqlite3_exec runs every statement of the script in turn; its error text is allocated by
        // SQLite and must go back through sqlite3_free.
        int rc = sqlite3_exec(m_db, s.c_str(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            std::string message = err ? err : sqlite3_errstr(rc);
            sqlite3_free(err);
            throw DbError(message, (sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_CONSTRAINT);
        }
    }

    std::vector<DbRow> query(std::string_view sql, const std::vector<DbValue>& params) override {
        sqlite3_stmt* st = statement(sql);
        // A write of its own, outside a transaction, takes its turn too.
        std::unique_lock turn(*m_writer, std::defer_lock);
        // Inside beginWrite this connection already owns the non-recursive mutex, and locking it
        // again would deadlock. Read-only statements never wait.
        if (!m_holdsWriter && !sqlite3_stmt_readonly(st)) turn.lock();
        // Reset even when a step fails, so the cached statement can run again.
        struct Reset {
            sqlite3_stmt* st;
            ~Reset() {
                sqlite3_reset(st);
                sqlite3_clear_bindings(st);
            }
        } reset{st};
        for (size_t i = 0; i < params.size(); ++i) {
            // SQL placeholders count from 1: params[0] binds ?1.
            int index = static_cast<int>(i + 1), rc;
            if (auto* text = std::get_if<std::string>(&params[i]))
                rc = sqlite3_bind_text64(st, index, text->data(), text->size(), SQLITE_STATIC, SQLITE_UTF8);
            else
                rc = sqlite3_bind_int64(st, index, std::get<int64_t>(params[i]));
            if (rc != SQLITE_OK) fail(m_db, rc, "bind");
        }
        std::vector<DbRow> rows;
        for (;;) {
            int rc = sqlite3_step(st);
            if (rc == SQLITE_DONE) break;
            if (rc != SQLITE_ROW) fail(m_db, rc, "step");
            DbRow row;
            const int n = sqlite3_column_count(st);
            row.reserve(static_cast<size_t>(n));
            for (int c = 0; c < n; ++c) {
                // Integers come back as decimal text; NULL gives a null pointer and becomes an
                // empty string, so NULL and '' read alike. Bytes are asked for after the text, so
                // the length is that of the UTF-8 form.
                auto p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                row.emplace_back(p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, c))) : std::string());
            }
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // The mutex is taken before BEGIN IMMEDIATE, so a second in-process writer waits here instead
    // of spending the busy timeout.
    void beginWrite() override {
        m_writer->lock();
        m_holdsWriter = true;
        try {
            exec("BEGIN IMMEDIATE");
        } catch (...) {
            releaseWriter();
            throw;
        }
    }
    void commit() override {
        exec("COMMIT");  // when it fails, the transaction's rollback lets the writer go
        // Reached only when COMMIT succeeded; otherwise WriteTransaction's destructor calls
        // rollback, which frees the mutex.
        releaseWriter();
    }
    void rollback() override {
        // The guard frees the mutex even when ROLLBACK itself throws.
        struct Release {
            SqliteConnection* c;
            ~Release() { c->releaseWriter(); }
        } release{this};
        // After some errors SQLite has rolled back already; then there is nothing to undo.
        if (!sqlite3_get_autocommit(m_db)) exec("ROLLBACK");
    }

private:
    void releaseWriter() {
        // The flag makes the unlock happen at most once per lock, whichever of commit, rollback, a
        // failed begin or the destructor arrives first.
        if (!m_holdsWriter) return;
        m_holdsWriter = false;
        m_writer->unlock();
    }

    // Statements are prepared once per connection: the same few run on every request.
    sqlite3_stmt* statement(std::string_view sql) {
        // std::less<> lets the string_view be looked up without building a std::string; a new
        // entry is added for each distinct SQL text.
        auto it = m_statements.find(sql);
        if (it != m_statements.end()) return it->second;
        sqlite3_stmt* st = nullptr;
        int rc = sqlite3_prepare_v3(m_db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                    nullptr);
        if (rc != SQLITE_OK) fail(m_db, rc, "prepare");
        m_statements.emplace(std::string(sql), st);
        return st;
    }

    void closeAll() {
        // Every statement must be finalized first, or sqlite3_close returns SQLITE_BUSY and leaves
        // the handle open.
        for (auto& [sql, st] : m_statements) sqlite3_finalize(st);
        m_statements.clear();
        sqlite3_close(m_db);
        m_db = nullptr;
    }

    std::shared_ptr<std::mutex> m_writer;
    bool m_holdsWriter = false;
    sqlite3* m_db = nullptr;
    std::map<std::string, sqlite3_stmt*, std::less<>> m_statements;
};

class SqliteDatabase final : public Database {
public:
    explicit SqliteDatabase(std::string path) : m_path(std::move(path)) {}
    DbEngine engine() const override { return DbEngine::Sqlite; }
    void applySchema(std::string_view script) override {
        auto c = acquire();
        // The whole script is committed as one transaction or rolled back by the destructor if any
        // statement throws.
        WriteTransaction t(*c);
        c->exec(script);
        t.commit();
    }

protected:
    // Every connection of this database receives the same mutex.
    std::unique_ptr<Connection> connect() override { return std::make_unique<SqliteConnection>(m_path, m_writer); }

private:
    std::string m_path;
    std::shared_ptr<std::mutex> m_writer = std::make_shared<std::mutex>();
};

}  // namespace

bool Database::isPostgresUrl(std::string_view location) {
    return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Database> Database::open(const std::string& location) {
    if (isPostgresUrl(location)) return OpenPostgres(location);
    return std::make_unique<SqliteDatabase>(location);
}

Database::~Database() = default;

Database::Lease Database::acquire() {
    {
        std::lock_guard lock(m_mutex);
        // The most recently returned connection is reused first. A new one is opened after the
        // lock is released, so a slow or throwing connect does not hold up other threads.
        if (!m_idle.empty()) {
            auto c = std::move(m_idle.back());
            m_idle.pop_back();
            return Lease(*this, std::move(c));
        }
    }
    return Lease(*this, connect());
}

void Database::release(std::unique_ptr<Connection> c) {
    // A null connection or an unhealthy one is dropped, which closes it.
    if (!c || !c->healthy()) return;
    std::lock_guard lock(m_mutex);
    if (m_idle.size() < kMaxIdleConnections) m_idle.push_back(std::move(c));
}

WriteTransaction::~WriteTransaction() {
    if (m_done) return;
    // A throwing destructor during stack unwinding would terminate the process, so errors are
    // swallowed.
    try {
        m_conn.rollback();
    } catch (...) {
        // A broken connection has nothing left to undo either.
    }
}

void WriteTransaction::commit() {
    m_conn.commit();
    // Set only after a successful commit, so a failed commit is still rolled back on destruction.
    m_done = true;
}

void BackupSqlite(const std::string& source, const std::string& target) {
    // Opened without CREATE: a missing source fails instead of being backed up as an empty file.
    sqlite3* src = openSqlite(source, SQLITE_OPEN_READWRITE);
    // Written beside the target and renamed over it: a failed copy never replaces a good one.
    const std::string partial = target + ".partial";
    // A partial file left by an earlier failed run is removed first.
    std::remove(partial.c_str());
    sqlite3* dst = nullptr;
    try {
        dst = openSqlite(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    } catch (...) {
        sqlite3_close(src);
        throw;
    }
    auto closeBoth = [&] {
        sqlite3_close(dst);
        sqlite3_close(src);
    };
    sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
    if (!b) {
        std::string message = std::string("backup: ") + sqlite3_errmsg(dst);
        closeBoth();
        std::remove(partial.c_str());
        throw DbError(message);
    }
    // One step copies every page under one read snapshot; in WAL mode the
    // server's writers go on meanwhile. A writer holding the lock is waited for, bounded.
    int rc;
    int attempts = 0;
    // -1 copies all remaining pages in one step. A busy or locked result is retried after 50 ms,
    // at most 200 times (about 10 s); the 201st busy result ends the loop and is reported as the
    // error.
    while ((rc = sqlite3_backup_step(b, -1)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        if (++attempts > 200) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    sqlite3_backup_finish(b);
    std::string message = rc == SQLITE_DONE ? std::string() : std::string("backup: ") + sqlite3_errstr(rc);
    // Both handles are closed before the rename, so the copy is complete on disk.
    closeBoth();
    if (message.empty() && std::rename(partial.c_str(), target.c_str()) != 0)
        message = "backup: cannot rename " + partial + " to " + target;
    if (!message.empty()) {
        std::remove(partial.c_str());
        throw DbError(message);
    }
}

std::string SqliteIntegrityCheck(const std::string& path) {
    // The connection opens with CREATE and switches to WAL, so a missing path becomes a new empty
    // database that checks as sound.
    SqliteConnection c(path);
    std::string answer;
    // Each problem is one row; rows are joined with newlines. at(0) throws std::out_of_range on a
    // row without columns.
    for (const auto& row : c.query("PRAGMA integrity_check", {})) answer += (answer.empty() ? "" : "\n") + row.at(0);
    return answer;
}
