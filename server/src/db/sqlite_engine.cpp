#include "db/sqlite_engine.h"

#include <sqlite3.h>

#include <chrono>
#include <thread>
#include <unordered_map>

namespace kes::server::db {
namespace {

// Run on every new connection: write-ahead log, foreign keys, a sync level and
// a page cache of up to 8 MB (SQLite's default is 2 MB), so a workspace's lists
// stay cached instead of being read from the file per request.
constexpr const char* kConnectionSetup =
    "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8000;";

// sqlite3_errmsg describes the latest call on the connection, so raise must come before any other
// use of the handle.
[[noreturn]] void raise(sqlite3* handle, int rc) {
    StorageError error(std::string("Database failure: ") + sqlite3_errmsg(handle));
    error.code = rc;
    throw error;
}

// Owns the prepared statement but only borrows the connection, which must outlive it.
class SqliteStatement final : public Statement {
public:
    SqliteStatement(sqlite3* handle, sqlite3_stmt* stmt) : handle_(handle), stmt_(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // SQLite refuses to bind while a statement is mid-run, so a previous run must have ended with
    // finish.
    void start(std::span<const Value> values) override {
        // SQLite numbers parameters from 1, while columns are read from 0.
        int index = 1;
        for (const auto& v : values) {
            int rc = SQLITE_OK;
            switch (v.kind) {
                case Value::Kind::integer:
                    rc = sqlite3_bind_int64(stmt_, index, static_cast<sqlite3_int64>(v.integer));
                    break;
                case Value::Kind::text:
                    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's text need not
                    // outlive this call.
                    rc = sqlite3_bind_text(stmt_, index, v.text.data(), static_cast<int>(v.text.size()),
                                           SQLITE_TRANSIENT);
                    break;
                case Value::Kind::null_integer:
                case Value::Kind::null_text:
                case Value::Kind::null:
                    rc = sqlite3_bind_null(stmt_, index);
                    break;
            }
            if (rc != SQLITE_OK) raise(handle_, rc);
            ++index;
        }
        changes_ = -1;
    }

    bool next() override {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) {
            // Saved at once, because the next write on this connection overwrites SQLite's
            // counter.
            changes_ = sqlite3_changes(handle_);
            return false;
        }
        raise(handle_, rc);
    }

    void finish() override {
        sqlite3_reset(stmt_);
        // A reset keeps the bound values; clearing them also releases the copied text.
        sqlite3_clear_bindings(stmt_);
    }

    // Steps the insert itself, without next, to tell a duplicate key from a real failure. A unique
    // or primary key clash returns false, while other constraints, such as NOT NULL or a foreign
    // key, still throw.
    bool inserted() override {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_DONE) {
            changes_ = sqlite3_changes(handle_);
            return true;
        }
        if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return false;
        raise(handle_, rc);
    }

    [[nodiscard]] int changes() const override { return changes_ < 0 ? sqlite3_changes(handle_) : changes_; }

    [[nodiscard]] bool is_null(int col) const override { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
    [[nodiscard]] std::int64_t integer(int col) const override { return sqlite3_column_int64(stmt_, col); }
    // The view points into SQLite's memory and dies at the next step or finish. NULL and empty
    // text both give an empty view, so is_null must tell them apart.
    [[nodiscard]] std::string_view text(int col) const override {
        const auto* data = sqlite3_column_text(stmt_, col);
        if (data == nullptr) return {};
        // The length is asked for after the text, since fetching the text may convert the value
        // and change its size.
        return {reinterpret_cast<const char*>(data), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col))};
    }

private:
    sqlite3* handle_;
    sqlite3_stmt* stmt_;
    int changes_ = -1;
};

class SqliteSession final : public Session {
public:
    explicit SqliteSession(const std::filesystem::path& file) {
        // SQLITE_OPEN_NOMUTEX drops the connection's own lock, so two threads must not use one
        // session at the same time.
        const int rc = sqlite3_open_v2(file.c_str(), &handle_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            std::string message = "Cannot open the database";
            if (handle_ != nullptr) {
                message += std::string(": ") + sqlite3_errmsg(handle_);
                // SQLite usually hands back a handle even when opening fails, and the destructor
                // does not run for a constructor that throws.
                sqlite3_close(handle_);
                handle_ = nullptr;
            }
            throw StorageError(message);
        }
        // Without extended codes every constraint failure would read as plain SQLITE_CONSTRAINT,
        // and inserted could not recognise a duplicate.
        sqlite3_extended_result_codes(handle_, 1);
        sqlite3_busy_timeout(handle_, 10000);
        set_up();
    }
    ~SqliteSession() override {
        // Statements are finalized first: sqlite3_close refuses to close a connection that still
        // has some.
        statements_.clear();
        if (handle_ != nullptr) sqlite3_close(handle_);
    }
    SqliteSession(const SqliteSession&) = delete;
    SqliteSession& operator=(const SqliteSession&) = delete;

    [[nodiscard]] EngineKind kind() const override { return EngineKind::sqlite; }

    // Values of any kind bind to one prepared form: SQLite types values, not placeholders.
    Statement& prepare(std::string_view sql, StatementUse, std::span<const Value>) override {
        const std::string key(sql);
        // The same SQL yields the same object, so one use must finish before the next starts.
        if (auto it = statements_.find(key); it != statements_.end()) return *it->second;
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        const int rc = sqlite3_prepare_v3(handle_, key.c_str(), static_cast<int>(key.size()),
                                          SQLITE_PREPARE_PERSISTENT, &stmt, &tail);
        if (rc != SQLITE_OK) raise(handle_, rc);
        // A second statement in one string would be silently dropped: refuse it.
        const std::string_view rest(tail, static_cast<std::size_t>(key.c_str() + key.size() - tail));
        // "SELECT 1; " leaves only a blank and passes; "SELECT 1; SELECT 2" leaves " SELECT 2" and
        // is refused.
        if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) {
            sqlite3_finalize(stmt);
            throw StorageError("A query holds more than one statement: " + key);
        }
        auto& kept = statements_[key];
        kept = std::make_unique<SqliteStatement>(handle_, stmt);
        return *kept;
    }

    // Stops at the first failing statement; earlier ones keep their effect unless the script is
    // inside a transaction.
    void run_script(const std::string& sql) override {
        char* err = nullptr;
        const int rc = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK) {
            std::string message = "Database failure: ";
            message += err != nullptr ? err : "unknown";
            sqlite3_free(err);
            StorageError error(message);
            error.code = rc;
            throw error;
        }
    }

    [[nodiscard]] std::string_view begin_statement(bool write) const override {
        // IMMEDIATE takes the write lock up front, so a transaction that reads and then writes
        // cannot fail halfway on upgrading its lock.
        return write ? "BEGIN IMMEDIATE" : "BEGIN";
    }

    // In-process: nothing is saved by holding a statement back.
    void control(std::string_view sql, bool) override {
        auto& stmt = prepare(sql, StatementUse::plain, {});
        stmt.start({});
        try {
            while (stmt.next()) {
            }
        } catch (...) {
            // The statement stays cached, so it must be reset even on failure or its next start
            // could not bind.
            stmt.finish();
            throw;
        }
        stmt.finish();
    }
    // No lock per scope is needed, as BEGIN IMMEDIATE admits one writer at a time to the whole
    // file.
    [[nodiscard]] std::string scope_lock_statement(std::string_view) const override { return {}; }
    [[nodiscard]] std::string scope_unlock_statement(std::string_view) const override { return {}; }

    // Returns true if a statement was still mid-run or a transaction was open, after ending both.
    bool reset_for_reuse() override {
        bool open = false;
        for (sqlite3_stmt* stmt = sqlite3_next_stmt(handle_, nullptr); stmt != nullptr;
             stmt = sqlite3_next_stmt(handle_, stmt)) {
            if (sqlite3_stmt_busy(stmt) != 0) {
                sqlite3_reset(stmt);
                open = true;
            }
        }
        // Autocommit is off exactly while a transaction is open.
        if (sqlite3_get_autocommit(handle_) == 0) {
            sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
            open = true;
        }
        return open;
    }

    // A file does not go away between statements.
    [[nodiscard]] bool usable() const override { return true; }
    void reopen() override {}

    // SQLite's data version: it moves when another connection or process
    // commits (never for this connection's own commits, so the watch that
    // reads it is a connection of its own).
    std::string change_marker() override {
        auto& version = prepare("PRAGMA data_version", StatementUse::plain, {});
        version.start({});
        const bool row = version.next();
        const auto seen = row ? version.integer(0) : 0;
        // Finishing ends the read; the number was copied out beforehand.
        version.finish();
        return std::to_string(seen);
    }

private:
    // Switching a new file to the write-ahead log needs it alone, and SQLite
    // answers "locked" at once, past its busy handler, while another process
    // opening the same new file is doing the same: that is waited out here.
    void set_up() {
        constexpr auto kPatience = std::chrono::seconds(10);
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            try {
                run_script(kConnectionSetup);
                return;
            } catch (const StorageError& e) {
                // The low byte is the primary code: SQLITE_BUSY_RECOVERY is 261, and 261 & 0xff is
                // 5, SQLITE_BUSY. Other errors are thrown at once. Running the whole script again
                // is harmless, since it sets the same values.
                if ((e.code & 0xff) != SQLITE_BUSY || std::chrono::steady_clock::now() > deadline) throw;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    sqlite3* handle_ = nullptr;
    // Held by pointer, so references returned by prepare survive the map's growth.
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_;
};

}  // namespace

// Creates the file if it does not exist.
std::unique_ptr<Session> open_sqlite(const std::filesystem::path& file) {
    return std::make_unique<SqliteSession>(file);
}

}  // namespace kes::server::db
