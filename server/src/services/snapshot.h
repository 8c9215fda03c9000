#pragma once
// The workspace snapshot every screen reads, for the local days [from_day, to_day).

#include "http/api_error.h"
#include "http/context.h"

namespace kes::server {

[[nodiscard]] Outcome<Json> build_snapshot(db::Connection& db, const Principal& principal, std::int64_t from_day,
                                           std::int64_t to_day, Seconds now);

}  // namespace kes::server
