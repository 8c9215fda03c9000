#pragma once
// Prepaid hour buckets: creation, funding, adjustments with a reason, expiry,
// and the coverage of prepaid work drawn from them. Coverage lives in the
// ledger; an entry's covered_seconds is kept equal to what its rows hold.
// Functions without their own transaction run inside the caller's.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain.h"
#include "billing/hour_ledger.h"

namespace kes::server::buckets {

struct NewBucket {
    std::string project_id;
    std::string name;
    std::int64_t seconds = 0;
    std::int64_t price = 0;
    std::optional<Seconds> expires_at;
};

// A bucket of a prepaid project, not funded until its purchase is paid.
[[nodiscard]] Outcome<std::string> create(db::Connection& db, const std::string& ws, const NewBucket& input,
                                          Seconds now);
// Adds or removes hours with a reason; removing never takes the balance below zero.
[[nodiscard]] Outcome<void> adjust(db::Connection& db, const std::string& ws, const std::string& id,
                                   std::int64_t seconds, const std::string& reason, Seconds now);
[[nodiscard]] Outcome<std::vector<billing::LedgerEntry>> ledger(db::Connection& db, const std::string& ws,
                                                            const std::string& id);

// Funds the bucket once its purchase is paid: the grant of its hours, then
// coverage of the project's prepaid time still waiting for it. Caller's transaction.
[[nodiscard]] Outcome<void> activate(db::Connection& db, const std::string& ws, const std::string& id, Seconds now);

// Writes the expiry of every bucket (of any workspace) whose expiry has come
// with hours left. Own transaction.
void expire_due(db::Connection& db, Seconds now);

// Draws coverage for `seconds` of the entry's prepaid work and records its
// usage; returns the seconds covered. Caller's transaction.
[[nodiscard]] std::int64_t cover_entry(db::Connection& db, const std::string& ws, const std::string& project_id,
                                       const std::string& entry_id, std::int64_t seconds, Seconds now);
// Gives back everything the entry holds, as reversal rows. Caller's transaction.
void release_entry(db::Connection& db, const std::string& ws, const std::string& entry_id, const std::string& reason,
                   Seconds now);

// Passes `seconds` of the coverage `from_entry` holds to `to_entry` (the later
// part of a split) without touching any bucket's balance. Caller's transaction.
void move_coverage(db::Connection& db, const std::string& ws, const std::string& from_entry,
                   const std::string& to_entry, std::int64_t seconds, Seconds now);

}  // namespace kes::server::buckets
