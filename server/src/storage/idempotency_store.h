#pragma once
// Stored replies of changes sent with an Idempotency-Key, per (scope, key), kept 24 hours.
// Only completed (2xx) changes are stored; a refused one releases its claim.
// Each call is its own write transaction (or a savepoint inside the caller's
// write transaction), so writers queue on the pool's writer lock instead of
// waiting in SQLite's busy handler.

#include <optional>
#include <string>

#include "db/database.h"
#include "util/time.h"

namespace kes::server::store {

inline constexpr Seconds kIdempotencyLifetime = 24 * 3600;
// A claim older than this is taken as abandoned by a crashed request.
inline constexpr Seconds kIdempotencyClaimTimeout = 120;

struct IdempotencyClaim {
    enum class Kind { Claimed, Replay, Mismatch, InFlight } kind = Kind::Claimed;
    int status = 0;
    std::string response;
};

// Claims (scope, key) for a request with `request_hash`, or tells why not.
[[nodiscard]] IdempotencyClaim claim_idempotency_key(db::Connection& db, const std::string& scope,
                                                     const std::string& key, const std::string& request_hash,
                                                     Seconds now);
// Stores the reply of a completed change; an empty `response` keeps no replay (secret replies).
void finish_idempotency_key(db::Connection& db, const std::string& scope, const std::string& key, int status,
                            const std::string& response);
// Releases a claim whose request was refused or failed, so a retry runs again.
void release_idempotency_key(db::Connection& db, const std::string& scope, const std::string& key);

// Deletes keys past their lifetime (housekeeping: a claim ignores its own key's
// expired record). Run now and then in a transaction of its own: a range read
// of the key table inside every keyed change would make concurrent changes of
// different workspaces clash on PostgreSQL.
void sweep_idempotency_keys(db::Connection& db, Seconds now);

}  // namespace kes::server::store
