#pragma once
// SQLite storage primitives. Every statement is prepared once per connection
// (cached by its text) and every value is bound, never spliced into SQL.
// A Connection is used by one thread at a time; the Pool hands connections to
// request threads. Failures of SQLite surface as StorageError exceptions, which
// the HTTP layer turns into a 500 reply: they mean a broken database, not bad input.

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kes::server::db {

struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
    int code = 0;
};

// A unique-constraint violation, so callers can turn it into a conflict.
struct ConstraintError : StorageError {
    using StorageError::StorageError;
};

class Connection;

// A prepared statement in use: bound, stepped, then reset when it goes out of scope.
class Cursor {
public:
    Cursor(sqlite3_stmt* stmt, Connection& owner) : stmt_(stmt), owner_(&owner) {}
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    Cursor(Cursor&& other) noexcept : stmt_(other.stmt_), owner_(other.owner_) { other.stmt_ = nullptr; }
    ~Cursor();

    // Advances to the next row; false when there is none.
    bool next();
    // Runs a statement that returns no rows.
    void run();

    [[nodiscard]] bool is_null(int col) const;
    [[nodiscard]] std::int64_t i64(int col) const;
    [[nodiscard]] std::optional<std::int64_t> opt_i64(int col) const;
    [[nodiscard]] bool boolean(int col) const { return i64(col) != 0; }
    [[nodiscard]] std::string text(int col) const;
    [[nodiscard]] std::optional<std::string> opt_text(int col) const;

private:
    sqlite3_stmt* stmt_;
    Connection* owner_;
};

class Connection {
public:
    // `write_lock` (optional) serialises this process's writers, so they queue on a
    // mutex instead of sleeping in SQLite's busy handler.
    explicit Connection(const std::filesystem::path& file, std::mutex* write_lock = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Prepares (or reuses) `sql` and binds `args` in order.
    template <class... Args>
    Cursor query(std::string_view sql, const Args&... args) {
        sqlite3_stmt* stmt = prepare(sql);
        int index = 1;
        (bind(stmt, index++, args), ...);
        return Cursor(stmt, *this);
    }

    // Runs a statement without rows; returns the number of changed rows.
    template <class... Args>
    int exec(std::string_view sql, const Args&... args) {
        auto cursor = query(sql, args...);
        cursor.run();
        return sqlite3_changes(handle_);
    }

    // Runs a script of fixed statements (migrations only; no outside input).
    void run_script(const std::string& sql);

    // Ends any statement or transaction a caller left open, so the next user of a
    // pooled connection never reads an old snapshot. True when something was open.
    bool reset_for_reuse();

    [[nodiscard]] sqlite3* handle() const { return handle_; }
    [[noreturn]] void raise(int rc) const;

private:
    sqlite3_stmt* prepare(std::string_view sql);
    void bind(sqlite3_stmt* stmt, int index, std::int64_t value);
    void bind(sqlite3_stmt* stmt, int index, int value) { bind(stmt, index, static_cast<std::int64_t>(value)); }
    void bind(sqlite3_stmt* stmt, int index, bool value) { bind(stmt, index, static_cast<std::int64_t>(value)); }
    void bind(sqlite3_stmt* stmt, int index, std::string_view value);
    void bind(sqlite3_stmt* stmt, int index, const std::string& value) { bind(stmt, index, std::string_view(value)); }
    void bind(sqlite3_stmt* stmt, int index, const char* value) { bind(stmt, index, std::string_view(value)); }
    void bind(sqlite3_stmt* stmt, int index, std::nullptr_t);
    template <class T>
    void bind(sqlite3_stmt* stmt, int index, const std::optional<T>& value) {
        if (value) {
            bind(stmt, index, *value);
        } else {
            bind(stmt, index, nullptr);
        }
    }

    sqlite3* handle_ = nullptr;
    std::mutex* write_lock_ = nullptr;
    int depth_ = 0;  // open Transaction objects on this connection
    friend class Transaction;
    std::unordered_map<std::string, sqlite3_stmt*> statements_;
};

// BEGIN IMMEDIATE (a writer) or BEGIN (a consistent reader) on construction;
// rolls back unless commit() was called. Inside another transaction of the same
// connection it is a savepoint instead: commit() keeps its work for the outer
// transaction to commit, and without commit() only its own work is undone.
// A nested writer needs an outer writer (a reader cannot be upgraded safely).
class Transaction {
public:
    explicit Transaction(Connection& conn, bool write = true);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    Connection& conn_;
    std::unique_lock<std::mutex> writer_;
    bool nested_ = false;
    bool done_ = false;
};

// A fixed set of connections to one database file; acquire() blocks until one is free.
class Pool {
public:
    Pool(std::filesystem::path file, std::size_t size);

    class Lease {
    public:
        Lease(Pool& pool, std::unique_ptr<Connection> conn) : pool_(&pool), conn_(std::move(conn)) {}
        Lease(Lease&&) noexcept = default;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        Connection& operator*() const { return *conn_; }
        Connection* operator->() const { return conn_.get(); }

    private:
        Pool* pool_;
        std::unique_ptr<Connection> conn_;
    };

    [[nodiscard]] Lease acquire();

private:
    void release(std::unique_ptr<Connection> conn);

    std::mutex mutex_;
    std::mutex write_lock_;
    std::condition_variable available_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace kes::server::db
