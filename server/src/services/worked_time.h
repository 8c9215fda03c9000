#pragma once
// Pure rules for dividing worked time: which intervals a paused and resumed
// timer really covered, and how an entry's prepaid coverage follows a split.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "util/time.h"

namespace kes::server {

struct WorkedInterval {
    Seconds start = 0;
    Seconds end = 0;
    friend bool operator==(const WorkedInterval&, const WorkedInterval&) = default;
};

// The time a timer covered up to `until`: its finished segments and, while it
// runs, the open segment since `running_since`, each cut off at `until`. Empty
// intervals and work after `until` are left out, so the paused gaps between
// segments never count as work.
[[nodiscard]] std::vector<WorkedInterval> worked_intervals(const std::vector<WorkedInterval>& finished,
                                                           std::optional<Seconds> running_since, Seconds until);

// Prepaid coverage of an entry of `actual` seconds split after `first` seconds:
// the earlier part is covered first (buckets are consumed in time order) and
// the total never grows, so a split cannot double the coverage.
[[nodiscard]] std::pair<std::int64_t, std::int64_t> split_coverage(std::int64_t covered, std::int64_t first,
                                                                   std::int64_t actual);

}  // namespace kes::server
