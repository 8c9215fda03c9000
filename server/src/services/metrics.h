#pragma once
// Period metrics from time intervals: actual and billable seconds clipped to the
// period and split at the local midnights of the workspace's zone (DST included).
// Pure; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "util/time.h"

namespace kes::server {

struct WorkInterval {
    Seconds started_at = 0;
    Seconds ended_at = 0;
    bool billable = false;
};

struct DayTotals {
    std::int64_t day = 0;  // local calendar day
    std::int64_t billable = 0;
    std::int64_t nonbillable = 0;
};

struct PeriodTotals {
    std::int64_t actual_seconds = 0;
    std::int64_t billable_seconds = 0;
    std::vector<DayTotals> daily;  // one row per local day of the period
    std::optional<double> utilization;
};

// Totals for the local days [from_day, to_day) in `zone`.
[[nodiscard]] PeriodTotals period_totals(const std::string& zone, std::int64_t from_day, std::int64_t to_day,
                                         const std::vector<WorkInterval>& work);

}  // namespace kes::server
