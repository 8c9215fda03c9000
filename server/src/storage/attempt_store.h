#pragma once
// Capped sign-in attempts, per kind and subject (a normalised e-mail address
// or a client address), counted per second. Kept in the database so that all
// server instances on it count against the same caps; the caller runs the
// check and the count in one write transaction.

#include <string>
#include <vector>

#include "auth/attempt_limit.h"
#include "db/database.h"
#include "domain/accounts.h"
#include "util/time.h"

namespace kes::server::store {

// The attempts of `subject` later than `since`, oldest first.
[[nodiscard]] std::vector<AttemptsAt> recent_attempts(db::Connection& db, LimitedAttempt kind,
                                                      const std::string& subject, Seconds since);
// Counts one attempt of `subject` at `now`.
void add_attempt(db::Connection& db, LimitedAttempt kind, const std::string& subject, Seconds now);
// Forgets every attempt of `kind` at or before `until`, whoever made it.
void forget_attempts(db::Connection& db, LimitedAttempt kind, Seconds until);

}  // namespace kes::server::store
