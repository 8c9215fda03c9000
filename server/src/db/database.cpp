#include "db/database.h"

#include <cstdio>

namespace kes::server::db {

Cursor::~Cursor() {
    if (stmt_ != nullptr) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

int Cursor::step() { return sqlite3_step(stmt_); }

bool Cursor::next() {
    const int rc = step();
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    owner_->raise(rc);
}

void Cursor::run() {
    while (next()) {
    }
}

bool Cursor::is_null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }

std::int64_t Cursor::i64(int col) const { return sqlite3_column_int64(stmt_, col); }

std::string Cursor::text(int col) const {
    const auto* data = sqlite3_column_text(stmt_, col);
    if (data == nullptr) return {};
    return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
}

void Cursor::assign_text(int col, std::string& out) const {
    const auto* data = sqlite3_column_text(stmt_, col);
    if (data == nullptr) {
        out.clear();
    } else {
        out.assign(reinterpret_cast<const char*>(data), static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
    }
}

Connection::Connection(const std::filesystem::path& file, WriterQueue* writers, ChangeWatch* changes)
    : writers_(writers), changes_(changes) {
    const int rc = sqlite3_open_v2(file.c_str(), &handle_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string message = "Cannot open the database";
        if (handle_ != nullptr) {
            message += std::string(": ") + sqlite3_errmsg(handle_);
            sqlite3_close(handle_);
            handle_ = nullptr;
        }
        throw StorageError(message);
    }
    sqlite3_extended_result_codes(handle_, 1);
    sqlite3_busy_timeout(handle_, 10000);
    run_script(std::string(dialect::kConnectionSetup));
}

std::optional<std::uint64_t> Connection::change_count() {
    if (changes_ == nullptr) return std::nullopt;
    return changes_->count();
}

std::uint64_t ChangeWatch::count() {
    const std::lock_guard lock(mutex_);
    auto version = watcher_.query(dialect::kDataVersionQuery);
    version.next();
    const auto seen = version.get<std::int64_t>(0);
    if (seen != seen_version_) {
        seen_version_ = seen;
        ++count_;
    }
    return count_;
}

Connection::~Connection() {
    for (auto& [sql, stmt] : statements_) sqlite3_finalize(stmt);
    if (handle_ != nullptr) sqlite3_close(handle_);
}

void Connection::raise(int rc) const {
    StorageError error(std::string("Database failure: ") + sqlite3_errmsg(handle_));
    error.code = rc;
    throw error;
}

void Connection::run_script(const std::string& sql) {
    char* err = nullptr;
    const int rc = sqlite3_exec(handle_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string message = "Database failure: ";
        message += err != nullptr ? err : "unknown";
        sqlite3_free(err);
        throw StorageError(message);
    }
}

sqlite3_stmt* Connection::prepare(std::string_view sql) {
    const std::string key(sql);
    if (auto it = statements_.find(key); it != statements_.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(handle_, key.c_str(), static_cast<int>(key.size()), SQLITE_PREPARE_PERSISTENT,
                                      &stmt, &tail);
    if (rc != SQLITE_OK) raise(rc);
    // A second statement in one string would be silently dropped: refuse it.
    const std::string_view rest(tail, static_cast<std::size_t>(key.c_str() + key.size() - tail));
    if (rest.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        sqlite3_finalize(stmt);
        throw StorageError("A query holds more than one statement: " + key);
    }
    statements_.emplace(key, stmt);
    return stmt;
}

std::expected<void, Duplicate> Connection::finish_insert(Cursor& cursor) {
    const int rc = cursor.step();
    if (rc == SQLITE_DONE) return {};
    if (rc == SQLITE_CONSTRAINT_UNIQUE || rc == SQLITE_CONSTRAINT_PRIMARYKEY) return std::unexpected(Duplicate{});
    raise(rc);
}

Transaction::Transaction(Connection& conn, bool write) : conn_(conn) {
    if (conn_.depth_ > 0) {
        nested_ = true;
        conn_.exec("SAVEPOINT nested");
    } else {
        if (write && conn_.writers_ != nullptr) turn_ = WriterQueue::Turn(*conn_.writers_);
        conn_.exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    }
    ++conn_.depth_;
}

Transaction::~Transaction() {
    if (!done_) {
        --conn_.depth_;
        try {
            if (nested_) {
                conn_.exec("ROLLBACK TO nested");
                conn_.exec("RELEASE nested");
            } else {
                conn_.exec("ROLLBACK");
            }
        } catch (const StorageError&) {
            // Nothing more can be done; the connection rolls back on close.
        }
    }
}

void Transaction::commit() {
    conn_.exec(nested_ ? "RELEASE nested" : "COMMIT");
    done_ = true;
    --conn_.depth_;
    turn_.release();
}

Pool::Pool(std::filesystem::path file, std::size_t size) : changes_(file) {
    for (std::size_t i = 0; i < size; ++i) idle_.push_back(std::make_unique<Connection>(file, &writers_, &changes_));
}

Pool::Lease::~Lease() {
    if (conn_) pool_->release(std::move(conn_));
}

Pool::Lease Pool::acquire() {
    std::unique_lock lock(mutex_);
    if (!idle_.empty()) {
        auto conn = std::move(idle_.back());
        idle_.pop_back();
        return Lease(*this, std::move(conn));
    }
    Waiter waiter;
    waiters_.push_back(&waiter);
    waiter.handed_over.wait(lock, [&] { return waiter.conn != nullptr; });
    return Lease(*this, std::move(waiter.conn));
}

std::size_t Pool::waiting() {
    const std::lock_guard lock(mutex_);
    return waiters_.size();
}

bool Connection::reset_for_reuse() {
    bool open = false;
    for (sqlite3_stmt* stmt = sqlite3_next_stmt(handle_, nullptr); stmt != nullptr; stmt = sqlite3_next_stmt(handle_, stmt)) {
        if (sqlite3_stmt_busy(stmt) != 0) {
            sqlite3_reset(stmt);
            open = true;
        }
    }
    if (sqlite3_get_autocommit(handle_) == 0) {
        sqlite3_exec(handle_, "ROLLBACK", nullptr, nullptr, nullptr);
        open = true;
    }
    depth_ = 0;
    return open;
}

void Pool::release(std::unique_ptr<Connection> conn) {
    if (conn->reset_for_reuse()) {
        std::fputs("kestrum-server: a database connection was returned with work still open\n", stderr);
    }
    const std::lock_guard lock(mutex_);
    if (waiters_.empty()) {
        idle_.push_back(std::move(conn));
        return;
    }
    Waiter* next = waiters_.front();
    waiters_.pop_front();
    next->conn = std::move(conn);
    // Under the lock: once it sees its connection the waiter may return, ending `next`.
    next->handed_over.notify_one();
}

}  // namespace kes::server::db
