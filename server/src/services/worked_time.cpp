/*
 * Clips timer segments to a cut-off and shares covered seconds between the two parts of a split,
 * using nothing but its arguments.
 */
#include "services/worked_time.h"

#include <algorithm>

namespace kes::server {

std::vector<WorkedInterval> worked_intervals(const std::vector<WorkedInterval>& finished,
                                             std::optional<Seconds> running_since, Seconds until) {
    std::vector<WorkedInterval> worked;
    const auto add = [&](Seconds start, Seconds end) {
        end = std::min(end, until);
        if (end > start) worked.push_back({start, end});
    };
    for (const auto& segment : finished) add(segment.start, segment.end);
    if (running_since) add(*running_since, until);
    return worked;
}

std::pair<std::int64_t, std::int64_t> split_coverage(std::int64_t covered, std::int64_t first, std::int64_t actual) {
    // Covered 120 of actual 100 is cut to 100, and with first 30 gives {30, 70}. The inner max
    // keeps the upper bound at 0 or more, as std::clamp needs bounds in order.
    covered = std::clamp<std::int64_t>(covered, 0, std::max<std::int64_t>(0, actual));
    const std::int64_t earlier = std::min(covered, std::max<std::int64_t>(0, first));
    return {earlier, covered - earlier};
}

}  // namespace kes::server
