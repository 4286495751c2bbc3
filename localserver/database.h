#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// A failed SQLite call; `code` is the extended result code.
class SqliteError : public std::runtime_error {
public:
    SqliteError(int code, const std::string& message) : std::runtime_error(message), code(code) {}
    bool isConstraint() const;
    int code;
};

// One prepared statement. Values are always bound, never spliced into the SQL.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, int64_t value);
    // True while a row is available; false when done. Raises SqliteError on failure.
    bool step();
    void run() { while (step()) {} }

    std::string text(int column) const;
    int64_t integer(int column) const;

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

class Connection {
public:
    explicit Connection(const std::string& path);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(std::string_view sql);
    Statement prepare(std::string_view sql) { return Statement(m_db, sql); }
    int64_t lastInsertRowid() const;

private:
    sqlite3* m_db = nullptr;
};

// Connections to one database file, handed out one request at a time.
// SQLite connections are not shared between threads; WAL lets readers run
// alongside one writer.
class ConnectionPool {
public:
    explicit ConnectionPool(std::string path);
    ~ConnectionPool();

    class Lease {
    public:
        Lease(ConnectionPool& pool, std::unique_ptr<Connection> c) : m_pool(pool), m_conn(std::move(c)) {}
        ~Lease() { m_pool.release(std::move(m_conn)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        Connection* operator->() { return m_conn.get(); }
        Connection& operator*() { return *m_conn; }

    private:
        ConnectionPool& m_pool;
        std::unique_ptr<Connection> m_conn;
    };

    Lease acquire();

private:
    void release(std::unique_ptr<Connection> c);

    std::string m_path;
    std::mutex m_mutex;
    std::vector<std::unique_ptr<Connection>> m_idle;
};

// BEGIN IMMEDIATE takes the write lock up front, so two writers never
// deadlock upgrading a read lock; rolled back unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(Connection& c);
    ~WriteTransaction();
    void commit();

private:
    Connection& m_conn;
    bool m_done = false;
};
