#pragma once
// Caps on what anyone may ask for without signing in: each sign-in link is a
// mail sent (capped per e-mail address and per client address) and each demo
// sign-in a whole new workspace (capped per client address). The counts live
// in the database, shared by every server instance on it. A refusal counts
// nothing and names the wait.

#include <string>

#include "db/database.h"
#include "domain.h"

namespace kes::server::sign_in_limits {

// Counts a demo sign-in from `address` (own transaction), or refuses it with
// 429 "RATE_LIMITED".
[[nodiscard]] Outcome<void> count_demo_sign_in(db::Connection& db, const std::string& address, Seconds now);

// Counts a sign-in link for `email` (normalised) asked from `address` against
// both caps, or refuses it with 429 "RATE_LIMITED" and counts it against neither.
[[nodiscard]] Outcome<void> count_sign_in_link(db::Connection& db, const std::string& email,
                                               const std::string& address, Seconds now);

}  // namespace kes::server::sign_in_limits
