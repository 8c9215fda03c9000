#pragma once
// The billing side of the demonstration workspace, made through the same
// services as real records: milestones of the fixed-price project, hour buckets
// with a ledger, a support schedule caught up over its past periods, and two
// drafts. Runs inside the caller's transaction, after the workspace is seeded.

#include <string>

#include "db/database.h"
#include "util/time.h"

namespace kes::server {

void seed_demo_billing(db::Connection& db, const std::string& ws, Seconds now);

}  // namespace kes::server
