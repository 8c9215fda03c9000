#include "db/database.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "db/postgres_engine.h"
#include "db/sqlite_engine.h"

namespace kes::server::db {

std::unique_ptr<Session> open_session(const Location& location) {
    if (location.engine == EngineKind::postgres) return open_postgres(location.url);
    return open_sqlite(location.file);
}

Connection::Connection(const Location& location, WriterQueue* writers, ChangeWatch* changes)
    : session_(open_session(location)), writers_(writers), changes_(changes) {
    values_.reserve(16);
}

Connection::~Connection() = default;

Statement& Connection::prepare(std::string_view sql, StatementUse use) {
    // A session that lost its database is opened again before new work, never
    // in the middle of a transaction (that transaction is gone with it).
    if (!session_->usable()) {
        if (depth_ > 0) throw Unavailable("The database connection was lost during a change.");
        session_->reopen();
    }
    return session_->prepare(sql, use, values_);
}

void Connection::run_script(const std::string& sql) { session_->run_script(sql); }

std::optional<std::uint64_t> Connection::change_count() {
    if (changes_ == nullptr) return std::nullopt;
    return changes_->count(*session_);
}

bool Connection::reset_for_reuse() {
    depth_ = 0;
    writer_scope_.reset();
    return session_->reset_for_reuse();
}

ChangeWatch::ChangeWatch(const Location& location) {
    if (location.engine == EngineKind::sqlite) watcher_ = open_session(location);
}

std::uint64_t ChangeWatch::count(Session& asking) {
    // The watcher's session is shared, so it is read under the lock; the asking
    // connection's own is not, and only the comparison needs the lock.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (watcher_) lock.lock();
    auto seen = (watcher_ ? *watcher_ : asking).change_marker();
    if (!lock.owns_lock()) lock.lock();
    if (seen != seen_) {
        seen_ = std::move(seen);
        ++count_;
    }
    return count_;
}

Transaction::Transaction(Connection& conn, bool write) : conn_(conn) {
    Session& session = *conn_.session_;
    if (conn_.depth_ > 0) {
        nested_ = true;
        session.control("SAVEPOINT nested", true);
    } else {
        if (write && conn_.writers_ != nullptr) turn_ = WriterQueue::Turn(*conn_.writers_);
        if (write && conn_.writer_scope_) {
            const auto lock = session.scope_lock_statement(*conn_.writer_scope_);
            if (!lock.empty()) {
                session.control(lock, false);
                scope_unlock_ = session.scope_unlock_statement(*conn_.writer_scope_);
            }
        }
        try {
            session.control(session.begin_statement(write), true);
        } catch (...) {
            end_scope();
            throw;
        }
    }
    ++conn_.depth_;
}

void Transaction::end_scope() noexcept {
    if (scope_unlock_.empty()) return;
    try {
        conn_.session_->control(scope_unlock_, false);
    } catch (const StorageError&) {
        // A lost session released its locks with it.
    }
    scope_unlock_.clear();
}

Transaction::~Transaction() {
    if (!done_) {
        --conn_.depth_;
        Session& session = *conn_.session_;
        try {
            if (nested_) {
                session.control("ROLLBACK TO nested", true);
                session.control("RELEASE nested", true);
            } else {
                // With the scope's release in the same round trip, where there is one.
                session.control("ROLLBACK", !scope_unlock_.empty());
            }
        } catch (const StorageError&) {
            // Nothing more can be done; the connection rolls back on close.
        }
        end_scope();
    }
}

void Transaction::commit() {
    Session& session = *conn_.session_;
    if (nested_) {
        session.control("RELEASE nested", true);
    } else {
        // A failed commit leaves done_ unset: the destructor then rolls back
        // and lets go of the scope (again, which is harmless).
        session.control("COMMIT", !scope_unlock_.empty());
        if (!scope_unlock_.empty()) {
            session.control(scope_unlock_, false);
            scope_unlock_.clear();
        }
    }
    done_ = true;
    --conn_.depth_;
    turn_.release();
}

Pool::Pool(const Location& location, std::size_t size) : location_(location), size_(size), changes_(location) {}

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
    if (opened_ < size_) {
        ++opened_;
        lock.unlock();
        // Several instances share a PostgreSQL database and its row locks, so a
        // process-wide queue of writers would only add waiting there.
        WriterQueue* writers = location_.engine == EngineKind::sqlite ? &writers_ : nullptr;
        try {
            return Lease(*this, std::make_unique<Connection>(location_, writers, &changes_));
        } catch (...) {
            lock.lock();
            --opened_;
            throw;
        }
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
    // Bypasses idle_, so a later acquire() cannot take the connection first.
    next->conn = std::move(conn);
    // Under the lock: once it sees its connection the waiter may return, ending `next`.
    next->handed_over.notify_one();
}

void back_off_after_conflict(int attempt) {
    // Up to 1, 2, 4 … 64 ms: long enough for the winner to commit, short beside a request.
    const int ceiling = 1 << std::min(attempt - 1, 6);
    std::random_device random;
    std::uniform_int_distribution<int> micros(100, ceiling * 1000);
    std::this_thread::sleep_for(std::chrono::microseconds(micros(random)));
}

}  // namespace kes::server::db
