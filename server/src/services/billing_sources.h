#pragma once
// What can be billed now, of every date: reviewed hourly time with a
// description, ready milestones, unfunded hour buckets and support periods,
// none of them on a live invoice. The billing inbox reads this, so reviewed
// work from before the report period is never left out. Read transaction.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/invoices.h"
#include "util/time.h"

namespace kes::server::billing_sources {

struct EligibleSource {
    std::string id;
    SourceKind kind = SourceKind::Time;
    std::string client_id;
    std::string project_id;
    std::string project_name;
    std::string title;  // the work description, milestone title or bucket name; the project name for periods
    std::int64_t amount = 0;  // cents
    std::optional<Seconds> started_at;  // time
    std::optional<std::int64_t> billed_seconds;  // time
    std::optional<std::int64_t> purchased_seconds;  // bucket
    std::optional<std::string> starts_on;  // period
    std::optional<std::string> ends_on;  // period
};

// Time oldest first, then milestones, buckets and periods.
[[nodiscard]] std::vector<EligibleSource> eligible(db::Connection& db, const std::string& ws);

}  // namespace kes::server::billing_sources
