#pragma once
// What a database engine does for a Connection: open one session, prepare and
// run statements with bound values, read their rows, and say what kind of
// failure a failure was. SQLite (db/sqlite_engine.h) is the embedded default;
// PostgreSQL (db/postgres_engine.h) serves several instances sharing one
// database. Everything above this interface is engine-neutral.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kes::server::db {

enum class EngineKind { sqlite, postgres };

// Where the database is: a SQLite file, or a PostgreSQL connection URI.
struct Location {
    EngineKind engine = EngineKind::sqlite;
    std::filesystem::path file;  // SQLite
    std::string url;             // PostgreSQL; never holds a password
};

// A broken database or a broken rule: the request fails with a 500.
struct StorageError : std::runtime_error {
    using std::runtime_error::runtime_error;
    int code = 0;
};

// Two transactions clashed (a serialization failure or a deadlock): running
// the whole unit of work again is expected to succeed.
struct Conflict : StorageError {
    using StorageError::StorageError;
};

// The database cannot be reached: the request fails with a 503, and the
// connection is opened again before its next use.
struct Unavailable : StorageError {
    using StorageError::StorageError;
};

// One value bound to one placeholder. Text points at memory the caller keeps
// until the statement has run.
struct Value {
    enum class Kind : std::uint8_t { integer, text, null_integer, null_text, null };
    Kind kind = Kind::null;
    std::int64_t integer = 0;
    std::string_view text;
};

// What a statement is run for: an insert may meet a row with the same unique
// key, which is a value (Connection::insert), not a failure.
enum class StatementUse : std::uint8_t { plain, insert };

// A prepared statement of one engine session and the row it stands on. Owned
// and cached by its session; used by one thread at a time.
class Statement {
public:
    virtual ~Statement() = default;
    // Binds `values` in order; the statement runs by next() (or at once on an
    // engine that fetches whole results).
    virtual void start(std::span<const Value> values) = 0;
    // Advances to the next row; false when there is none.
    virtual bool next() = 0;
    // Leaves the statement ready for its next start().
    virtual void finish() = 0;
    // For StatementUse::insert: false when a unique key clashed and nothing was written.
    virtual bool inserted() = 0;
    // Rows changed by the statement, once it has run.
    [[nodiscard]] virtual int changes() const = 0;

    [[nodiscard]] virtual bool is_null(int col) const = 0;
    [[nodiscard]] virtual std::int64_t integer(int col) const = 0;
    [[nodiscard]] virtual std::string_view text(int col) const = 0;
};

// One open session with a database.
class Session {
public:
    virtual ~Session() = default;
    [[nodiscard]] virtual EngineKind kind() const = 0;
    // The statement for `sql` (written with ? placeholders), prepared once per
    // session for each distinct `sql`, `use` and value kinds.
    virtual Statement& prepare(std::string_view sql, StatementUse use, std::span<const Value> values) = 0;
    // Runs a script of fixed statements (migrations, transaction control).
    virtual void run_script(const std::string& sql) = 0;
    // The statement that opens a transaction: a writer, or a consistent reader.
    [[nodiscard]] virtual std::string_view begin_statement(bool write) const = 0;
    // Runs a fixed transaction-control statement. With `defer`, the engine may
    // hold it back and send it with whatever must run next (a round trip per
    // statement is what a networked database costs); failures then surface there.
    virtual void control(std::string_view sql, bool defer) = 0;
    // Fixed statements that wait for the other writers of `scope` and let them
    // go again (see Transaction); empty where the engine runs one writer at a
    // time anyway.
    [[nodiscard]] virtual std::string scope_lock_statement(std::string_view scope) const = 0;
    [[nodiscard]] virtual std::string scope_unlock_statement(std::string_view scope) const = 0;
    // Ends anything a caller left open; true when something was.
    virtual bool reset_for_reuse() = 0;
    // False once the session has lost its database; reopen() then tries again.
    [[nodiscard]] virtual bool usable() const = 0;
    virtual void reopen() = 0;
    // A marker that differs from every earlier one whenever a change has been
    // committed since, by anyone. Read inside a reader transaction it belongs
    // to what that transaction reads.
    [[nodiscard]] virtual std::string change_marker() = 0;
};

// Opens a session of the engine `location` names; throws StorageError (or
// Unavailable) naming the cause when it cannot.
[[nodiscard]] std::unique_ptr<Session> open_session(const Location& location);

}  // namespace kes::server::db
