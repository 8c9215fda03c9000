#include "services/metrics.h"

namespace kes::server {

PeriodTotals period_totals(const std::string& zone, std::int64_t from_day, std::int64_t to_day,
                           const std::vector<WorkInterval>& work) {
    PeriodTotals totals;
    for (std::int64_t day = from_day; day < to_day; ++day) totals.daily.push_back({day, 0, 0});
    const Seconds from = local_midnight(zone, from_day);
    const Seconds to = local_midnight(zone, to_day);
    for (const auto& w : work) {
        for (const auto& piece : split_by_local_days(zone, w.started_at, w.ended_at, from, to)) {
            const auto index = piece.day - from_day;
            if (index < 0 || index >= static_cast<std::int64_t>(totals.daily.size())) continue;
            auto& row = totals.daily[static_cast<std::size_t>(index)];
            (w.billable ? row.billable : row.nonbillable) += piece.seconds;
            totals.actual_seconds += piece.seconds;
            if (w.billable) totals.billable_seconds += piece.seconds;
        }
    }
    if (totals.actual_seconds > 0) {
        totals.utilization = static_cast<double>(totals.billable_seconds) / static_cast<double>(totals.actual_seconds);
    }
    return totals;
}

}  // namespace kes::server
