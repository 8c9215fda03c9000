#pragma once
// Milestones of fixed-price projects: the agreed fee, divided into parts that
// are billed once each is ready. Dividing keeps the project's total.

#include <string>

#include "domain.h"
#include "db/database.h"

namespace kes::server::milestones {

[[nodiscard]] Outcome<void> set_ready(db::Connection& db, const std::string& ws, const std::string& id, bool ready);

// Takes `amount` out of the milestone into a new one called `title`; the
// original keeps the remainder, so both stay above zero.
[[nodiscard]] Outcome<std::string> split(db::Connection& db, const std::string& ws, const std::string& id,
                                         const std::string& title, std::int64_t amount, Seconds now);

// The first milestone of a new fixed-price project: its whole fee, so the work
// can be billed. Caller's transaction.
void add_project_fee(db::Connection& db, const std::string& ws, const std::string& project_id, std::int64_t fee,
                     Seconds now);

}  // namespace kes::server::milestones
