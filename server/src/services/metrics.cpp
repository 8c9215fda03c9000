#include "services/metrics.h"

#include <algorithm>

namespace kes::server {

PeriodTotals period_totals(const std::string& zone, std::int64_t from_day, std::int64_t to_day,
                           const std::vector<WorkInterval>& work) {
    PeriodTotals totals;
    for (std::int64_t day = from_day; day < to_day; ++day) totals.daily.push_back({day, 0, 0});
    if (to_day <= from_day) return totals;
    // The local midnights of the period, looked up once: midnights[i] starts day
    // from_day + i and the last one ends the period.
    std::vector<Seconds> midnights;
    midnights.reserve(static_cast<std::size_t>(to_day - from_day + 1));
    for (std::int64_t day = from_day; day <= to_day; ++day) midnights.push_back(local_midnight(zone, day));
    const Seconds from = midnights.front();
    const Seconds to = midnights.back();
    for (const auto& w : work) {
        Seconds start = std::max(w.started_at, from);
        const Seconds end = std::min(w.ended_at, to);
        if (start >= end) continue;
        // The day holding `start`: the last midnight at or before it.
        auto next = std::upper_bound(midnights.begin(), midnights.end(), start);
        while (start < end && next != midnights.end()) {
            const Seconds piece_end = std::min(end, *next);
            auto& row = totals.daily[static_cast<std::size_t>(next - midnights.begin() - 1)];
            const Seconds seconds = piece_end - start;
            (w.billable ? row.billable : row.nonbillable) += seconds;
            totals.actual_seconds += seconds;
            if (w.billable) totals.billable_seconds += seconds;
            start = piece_end;
            ++next;
        }
    }
    if (totals.actual_seconds > 0) {
        totals.utilization = static_cast<double>(totals.billable_seconds) / static_cast<double>(totals.actual_seconds);
    }
    return totals;
}

}  // namespace kes::server
