#pragma once
// Storage primitives over either engine (db/engine.h). Every statement is
// prepared once per connection (cached by its text) and every value is bound,
// never spliced into SQL. A Connection is used by one thread at a time; the
// Pool hands connections to request threads. Failures surface as StorageError
// exceptions, which the HTTP layer turns into a 500 reply: they mean a broken
// database or a broken rule, not bad input (a Conflict runs the request again,
// Unavailable is a 503). The one expected clash, a unique key already taken,
// is a value: see Connection::insert. Rows are read through the typed mappers
// of db/columns.h.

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
#include "db/engine.h"
#include "db/writer_queue.h"
#include "util/vocabulary.h"

namespace kes::server::db {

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
    explicit Cursor(Statement& stmt) : stmt_(&stmt) {}
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;
    Cursor(Cursor&& other) noexcept : stmt_(other.stmt_) { other.stmt_ = nullptr; }
    ~Cursor() {
        if (stmt_ != nullptr) stmt_->finish();
    }

    // Advances to the next row; false when there is none.
    bool next() { return stmt_->next(); }
    // Runs a statement that returns no rows.
    void run() {
        while (next()) {
        }
    }
    // Rows the statement changed, once it has run.
    [[nodiscard]] int changes() const { return stmt_->changes(); }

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
    [[nodiscard]] bool is_null(int col) const { return stmt_->is_null(col); }
    [[nodiscard]] std::int64_t i64(int col) const { return stmt_->integer(col); }
    [[nodiscard]] std::string text(int col) const { return std::string(stmt_->text(col)); }
    void assign_text(int col, std::string& out) const { out.assign(stmt_->text(col)); }

    Statement* stmt_;
};

class ChangeWatch;

class Connection {
public:
    // `writers` (optional) serialises this process's writers in the order they
    // come, instead of leaving them to SQLite's busy handler. `changes`
    // (optional) watches the database for the connections that share it.
    explicit Connection(const Location& location, WriterQueue* writers = nullptr, ChangeWatch* changes = nullptr);
    // A SQLite file.
    explicit Connection(const std::filesystem::path& file, WriterQueue* writers = nullptr,
                        ChangeWatch* changes = nullptr)
        : Connection(Location{EngineKind::sqlite, file, {}}, writers, changes) {}
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Prepares (or reuses) `sql` and binds `args` in order. An argument is an
    // integer, a flag, text, a stored vocabulary (bound as its word), an IdList,
    // nullptr, an optional of one, or a tuple of them (a record's
    // Columns::values), which fills one placeholder per element.
    template <class... Args>
    Cursor query(std::string_view sql, const Args&... args) {
        return Cursor(start(sql, StatementUse::plain, args...));
    }

    // Runs a statement without rows; returns the number of changed rows.
    template <class... Args>
    int exec(std::string_view sql, const Args&... args) {
        auto cursor = query(sql, args...);
        cursor.run();
        return cursor.changes();
    }

    // Runs an INSERT … VALUES whose row may already exist: a clash on a unique
    // or primary key comes back as Duplicate, with nothing written.
    template <class... Args>
    [[nodiscard]] std::expected<void, Duplicate> insert(std::string_view sql, const Args&... args) {
        Statement& stmt = start(sql, StatementUse::insert, args...);
        const Cursor cursor(stmt);
        if (!stmt.inserted()) return std::unexpected(Duplicate{});
        return {};
    }

    // Runs a script of fixed statements (migrations only; no outside input).
    void run_script(const std::string& sql);

    // Ends any statement or transaction a caller left open, so the next user of a
    // pooled connection never reads an old snapshot. True when something was open.
    bool reset_for_reuse();

    [[nodiscard]] EngineKind engine() const { return session_->kind(); }

    // The workspace whose writers this connection's writer transactions take
    // turns with (see Session::scope_lock_statement); none until set, and
    // cleared when the connection goes back to its pool.
    void set_writer_scope(std::optional<std::string> scope) { writer_scope_ = std::move(scope); }

    // The change count of ChangeWatch; none without a watch, as nothing read
    // here can then be known to be current.
    [[nodiscard]] std::optional<std::uint64_t> change_count();

private:
    template <class... Args>
    Statement& start(std::string_view sql, StatementUse use, const Args&... args) {
        values_.clear();
        owned_.clear();
        (add(args), ...);
        Statement& stmt = prepare(sql, use);
        stmt.start(values_);
        return stmt;
    }
    Statement& prepare(std::string_view sql, StatementUse use);

    // Adds `value` for the next placeholder(s).
    template <class T>
    void add(const T& value) {
        if constexpr (detail::is_tuple<T>) {
            std::apply([&](const auto&... item) { (add(item), ...); }, value);
        } else if constexpr (detail::is_optional<T>) {
            if (value) {
                add(*value);
            } else {
                using Inner = typename T::value_type;
                const bool integer = std::is_integral_v<Inner>;
                values_.push_back({integer ? Value::Kind::null_integer : Value::Kind::null_text, 0, {}});
            }
        } else if constexpr (std::is_same_v<T, std::nullptr_t>) {
            values_.push_back({Value::Kind::null, 0, {}});
        } else if constexpr (Vocabulary<T>) {
            add(word(value));
        } else if constexpr (std::is_same_v<T, IdList>) {
            add(std::string_view(owned_.emplace_back(dialect::id_list_text(value))));
        } else if constexpr (std::is_integral_v<T>) {
            values_.push_back({Value::Kind::integer, static_cast<std::int64_t>(value), {}});
        } else {
            values_.push_back({Value::Kind::text, 0, std::string_view(value)});
        }
    }

    std::unique_ptr<Session> session_;
    WriterQueue* writers_ = nullptr;
    ChangeWatch* changes_ = nullptr;
    int depth_ = 0;  // open Transaction objects on this connection
    std::optional<std::string> writer_scope_;
    friend class Transaction;
    std::vector<Value> values_;      // the values of the statement being started
    std::deque<std::string> owned_;  // text made for them (a deque keeps it in place)
};

// Opens a writer or a consistent reader on construction (each engine says how:
// Session::begin_statement);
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
    void end_scope() noexcept;

    Connection& conn_;
    WriterQueue::Turn turn_;
    std::string scope_unlock_;  // lets go of the writer scope this transaction holds; empty: none
    bool nested_ = false;
    bool done_ = false;
};

// Notices committed changes to the database, whoever makes them. On SQLite it
// looks through a connection of its own that never writes, so the data version
// there moves on every commit of any other connection or process; on
// PostgreSQL the asking connection's marker (its snapshot) serves.
class ChangeWatch {
public:
    explicit ChangeWatch(const Location& location);

    // A number that has moved since any earlier call if a change was committed
    // in between. A result read after taking it is current while it stays.
    [[nodiscard]] std::uint64_t count(Session& asking);

private:
    std::mutex mutex_;
    std::unique_ptr<Session> watcher_;
    std::string seen_;
    std::uint64_t count_ = 0;
};

// Up to a fixed number of connections to one database, opened as requests
// need them. acquire() blocks until one is free; a returned connection goes to the longest waiting request, so none
// waits behind later ones (condition-variable wake-ups come in no fixed order).
class Pool {
public:
    Pool(const Location& location, std::size_t size);
    Pool(const std::filesystem::path& file, std::size_t size) : Pool(Location{EngineKind::sqlite, file, {}}, size) {}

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

    Location location_;
    std::size_t size_;
    std::mutex mutex_;
    WriterQueue writers_;
    ChangeWatch changes_;
    std::deque<Waiter*> waiters_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t opened_ = 0;  // connections made so far, at most size_
};

// How many times in all a unit of work that clashed with another transaction
// is run before the clash is given up on.
inline constexpr int kConflictAttempts = 10;

// Waits a short, growing, random while before attempt `attempt` + 1, so units
// that clashed do not clash again in step.
void back_off_after_conflict(int attempt);

// Runs `unit` (which opens and commits its own transactions) again when it
// clashed with another transaction (a Conflict, which only PostgreSQL raises).
// Only for work whose every effect is in the database: a call to the outside
// must happen once, outside the unit.
template <class Unit>
decltype(auto) retry_conflicts(Unit&& unit) {
    for (int attempt = 1;; ++attempt) {
        try {
            return unit();
        } catch (const Conflict&) {
            if (attempt >= kConflictAttempts) throw;
            back_off_after_conflict(attempt);
        }
    }
}

}  // namespace kes::server::db
