#pragma once
// The workspace snapshot every screen reads, for the local days [from_day, to_day),
// rendered as JSON text (it is the largest reply, so it is written directly).
// Every part that only a commit changes is read in one read transaction, so it
// comes from one state, and is served from `cache` while nothing is committed.

#include <string>

#include "db/database.h"
#include "domain.h"
#include "services/snapshot_cache.h"

namespace kes::server {

[[nodiscard]] Outcome<std::string> render_snapshot(db::Connection& db, SnapshotCache& cache,
                                                   const Principal& principal, std::int64_t from_day,
                                                   std::int64_t to_day, Seconds now);

}  // namespace kes::server
