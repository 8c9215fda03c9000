#pragma once
// The workspace snapshot every screen reads, for the local days [from_day, to_day),
// rendered as JSON text (it is the largest reply, so it is written directly).
// Every part is read in one read transaction, so it comes from one state.

#include <string>

#include "db/database.h"
#include "domain.h"

namespace kes::server {

[[nodiscard]] Outcome<std::string> render_snapshot(db::Connection& db, const Principal& principal,
                                                   std::int64_t from_day, std::int64_t to_day, Seconds now);

}  // namespace kes::server
