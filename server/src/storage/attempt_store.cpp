#include "storage/attempt_store.h"

#include "db/columns.h"

namespace kes::server::store {
namespace {

constexpr db::Columns kAttemptColumns{
    db::column("attempted_at", &AttemptsAt::at),
    db::column("attempts", &AttemptsAt::count),
};

}  // namespace

std::vector<AttemptsAt> recent_attempts(db::Connection& db, LimitedAttempt kind, const std::string& subject,
                                        Seconds since) {
    static const std::string sql = "SELECT " + kAttemptColumns.list() +
                                   " FROM limited_attempts WHERE kind = ? AND subject = ? AND attempted_at > ? "
                                   "ORDER BY attempted_at";
    auto cur = db.query(sql, kind, subject, since);
    return kAttemptColumns.read_all(cur);
}

void add_attempt(db::Connection& db, LimitedAttempt kind, const std::string& subject, Seconds now) {
    db.exec("INSERT INTO limited_attempts (kind, subject, attempted_at, attempts) VALUES (?, ?, ?, 1) "
            "ON CONFLICT (kind, subject, attempted_at) DO UPDATE SET attempts = limited_attempts.attempts + 1",
            kind, subject, now);
}

void forget_attempts(db::Connection& db, LimitedAttempt kind, Seconds until) {
    db.exec("DELETE FROM limited_attempts WHERE kind = ? AND attempted_at <= ?", kind, until);
}

}  // namespace kes::server::store
