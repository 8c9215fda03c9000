#pragma once
// SQLite storage primitives. Every statement is prepared once per connection
// (cached by its text) and every value is bound, never spliced into SQL.
// A Connection is used by one thread at a time; the Pool hands connections to
// request threads. Failures of SQLite surface as StorageError exceptions, which
// the HTTP layer turns into a 500 reply: they mean a broken database or a
// broken rule, not bad input. The one expected clash, a unique key already
// taken, is a value: see Connection::insert. Rows are read through the typed
// mappers of db/columns.h.

#include <sqlite3.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "db/dialect.h"
#include "db/writer_queue.h"
#include "util/vocabulary.h"

namespace kes::server::db {

struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
    int code = 0;
};

// An insert met a row with the same unique key.
struct Duplicate {};

class Connection;

// Called with each row of a list, read into one record that is reused from row
// to row and valid only during the call: a long list is written out as it is
// read, without a record kept per row.
template <class Row>
using RowVisitor = std::function<void(const Row&)>;

namespace detail {
template <class T>
inline constexpr bool is_optional = false;
template <class T>
inline constexpr bool is_optional<std::optional<T>> = true;
template <class T>
inline constexpr bool is_tuple = false;
template <class... T>
inline constexpr bool is_tuple<std::tuple<T...>> = true;
}  // namespace detail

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

    // Column `col` of the current row as T: std::int64_t, bool, std::string, a
    // stored vocabulary (util/vocabulary.h) or an optional of one (NULL is nullopt). Records are read by their mappers
    // (db/columns.h); a lone value such as a COUNT by get<T>(0).
    template <class T>
    [[nodiscard]] T get(int col) const {
        if constexpr (detail::is_optional<T>) {
            if (is_null(col)) return std::nullopt;
            return get<typename T::value_type>(col);
        } else if constexpr (std::is_same_v<T, bool>) {
            return i64(col) != 0;
        } else if constexpr (std::is_same_v<T, std::string>) {
            return text(col);
        } else if constexpr (Vocabulary<T>) {
            return stored_word<T>(col);
        } else {
            static_assert(std::is_same_v<T, std::int64_t>, "a column is read as an integer, a flag or text");
            return i64(col);
        }
    }

    // Column `col` into `out`, as get<T> reads it, but text is copied into the
    // memory `out` already holds: a record read row after row allocates nothing.
    template <class T>
    void read(int col, T& out) const {
        if constexpr (std::is_same_v<T, std::string>) {
            assign_text(col, out);
        } else if constexpr (std::is_same_v<T, std::optional<std::string>>) {
            if (is_null(col)) {
                out.reset();
            } else {
                assign_text(col, out ? *out : out.emplace());
            }
        } else {
            out = get<T>(col);
        }
    }

private:
    friend class Connection;
    template <class E>
    [[nodiscard]] E stored_word(int col) const {
        const auto stored = text(col);
        if (const auto value = parse_word<E>(stored)) return *value;
        throw StorageError("Database failure: \"" + stored + "\" is not a word this server stores");
    }
    // sqlite3_step's result code.
    int step();
    [[nodiscard]] bool is_null(int col) const;
    [[nodiscard]] std::int64_t i64(int col) const;
    [[nodiscard]] std::string text(int col) const;
    void assign_text(int col, std::string& out) const;

    sqlite3_stmt* stmt_;
    Connection* owner_;
};

class ChangeWatch;

class Connection {
public:
    // `writers` (optional) serialises this process's writers in the order they
    // come, instead of leaving them to SQLite's busy handler. `changes`
    // (optional) watches the file for the connections that share it.
    explicit Connection(const std::filesystem::path& file, WriterQueue* writers = nullptr,
                        ChangeWatch* changes = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Prepares (or reuses) `sql` and binds `args` in order. An argument is an
    // integer, a flag, text, a stored vocabulary (bound as its word), an IdList,
    // nullptr,
    // an optional of one, or a tuple of them
    // (a record's Columns::values), which fills one placeholder per element.
    template <class... Args>
    Cursor query(std::string_view sql, const Args&... args) {
        sqlite3_stmt* stmt = prepare(sql);
        [[maybe_unused]] int index = 1;  // unused by a statement without placeholders
        (bind(stmt, index, args), ...);
        return Cursor(stmt, *this);
    }

    // Runs a statement without rows; returns the number of changed rows.
    template <class... Args>
    int exec(std::string_view sql, const Args&... args) {
        auto cursor = query(sql, args...);
        cursor.run();
        return sqlite3_changes(handle_);
    }

    // Runs an INSERT whose row may already exist: a clash on a unique or
    // primary key comes back as Duplicate, with nothing written.
    template <class... Args>
    [[nodiscard]] std::expected<void, Duplicate> insert(std::string_view sql, const Args&... args) {
        auto cursor = query(sql, args...);
        return finish_insert(cursor);
    }

    // Runs a script of fixed statements (migrations only; no outside input).
    void run_script(const std::string& sql);

    // Ends any statement or transaction a caller left open, so the next user of a
    // pooled connection never reads an old snapshot. True when something was open.
    bool reset_for_reuse();

    [[nodiscard]] sqlite3* handle() const { return handle_; }
    [[noreturn]] void raise(int rc) const;

    // The change count of ChangeWatch; none without a watch, as nothing read
    // here can then be known to be current.
    [[nodiscard]] std::optional<std::uint64_t> change_count();

private:
    sqlite3_stmt* prepare(std::string_view sql);

    // Binds `value` to placeholder `index` and moves `index` past what it filled.
    template <class T>
    void bind(sqlite3_stmt* stmt, int& index, const T& value) {
        if constexpr (detail::is_tuple<T>) {
            std::apply([&](const auto&... item) { (bind(stmt, index, item), ...); }, value);
            return;
        } else if constexpr (detail::is_optional<T>) {
            if (value) {
                bind(stmt, index, *value);
            } else {
                check(sqlite3_bind_null(stmt, index++));
            }
        } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
            check(sqlite3_bind_null(stmt, index++));
        } else if constexpr (Vocabulary<T>) {
            bind(stmt, index, word(value));
        } else if constexpr (std::is_same_v<T, IdList>) {
            bind(stmt, index, dialect::id_list_text(value));
        } else if constexpr (std::is_integral_v<T>) {
            check(sqlite3_bind_int64(stmt, index++, static_cast<sqlite3_int64>(value)));
        } else {
            const std::string_view text(value);
            check(sqlite3_bind_text(stmt, index++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        }
    }
    void check(int rc) const {
        if (rc != SQLITE_OK) raise(rc);
    }
    [[nodiscard]] std::expected<void, Duplicate> finish_insert(Cursor& cursor);

    sqlite3* handle_ = nullptr;
    WriterQueue* writers_ = nullptr;
    ChangeWatch* changes_ = nullptr;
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
    WriterQueue::Turn turn_;
    bool nested_ = false;
    bool done_ = false;
};

// Notices committed changes to a database file, whoever makes them. It looks
// through a connection of its own that never writes, so SQLite's data version
// there moves on every commit of any other connection or process.
class ChangeWatch {
public:
    explicit ChangeWatch(const std::filesystem::path& file) : watcher_(file) {}

    // A number that has moved since any earlier call if a change was committed
    // in between. A result read after taking it is current while it stays.
    [[nodiscard]] std::uint64_t count();

private:
    std::mutex mutex_;
    Connection watcher_;
    std::int64_t seen_version_ = -1;
    std::uint64_t count_ = 0;
};

// A fixed set of connections to one database file. acquire() blocks until one
// is free; a returned connection goes to the longest waiting request, so none
// waits behind later ones (condition-variable wake-ups come in no fixed order).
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
    [[nodiscard]] const WriterQueue& writers() const { return writers_; }
    // Requests waiting for a connection.
    [[nodiscard]] std::size_t waiting();

private:
    void release(std::unique_ptr<Connection> conn);

    // A request waiting for a connection; release() hands one over directly.
    struct Waiter {
        std::condition_variable handed_over;
        std::unique_ptr<Connection> conn;
    };

    std::mutex mutex_;
    WriterQueue writers_;
    ChangeWatch changes_;
    std::deque<Waiter*> waiters_;
    std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace kes::server::db
