// Dividing worked time: a paused timer's real intervals, and coverage across a split.

#include <gtest/gtest.h>

#include "services/worked_time.h"

namespace kes::server::testing {
namespace {

using Intervals = std::vector<WorkedInterval>;

TEST(WorkedTime, TimerIntervalsLeaveOutPausesAndWorkAfterTheEnd) {
    struct Case {
        const char* name;
        Intervals finished;
        // With nullopt no segment is open, so a later end adds nothing: {100, 400} with until at
        // 9000 still stops at 400.
        std::optional<Seconds> running_since;
        Seconds until;
        Intervals expected;
    };
    // A segment counts only up to until, and one left with no length is dropped. With until at
    // 250, {100, 400} shrinks to {100, 250}, while the segments starting at 1000 and 2000 vanish.
    const Case cases[] = {
        {"one running segment", {}, 100, 400, {{100, 400}}},
        {"paused, then stopped later", {{100, 400}}, std::nullopt, 9000, {{100, 400}}},
        {"paused and resumed", {{100, 400}}, 1000, 1300, {{100, 400}, {1000, 1300}}},
        {"corrected to a moment inside an earlier segment", {{100, 400}, {1000, 1300}}, 2000, 250, {{100, 250}}},
        {"corrected to a moment in a pause", {{100, 400}}, 1000, 700, {{100, 400}}},
        {"stopped in the same second it resumed", {{100, 400}}, 500, 500, {{100, 400}}},
        {"a segment ending where it began", {{100, 100}}, std::nullopt, 500, {}},
        {"a clock that sits before the open segment", {}, 500, 480, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(worked_intervals(c.finished, c.running_since, c.until), c.expected) << c.name;
    }
}

TEST(WorkedTime, SplitCoverageGoesToTheEarlierPartFirstAndNeverGrows) {
    struct Case {
        // first is the earlier part's length and actual the whole entry's, so the later part can
        // hold at most actual - first, here 3000.
        std::int64_t covered, first, actual, earlier, later;
    };
    // Coverage is held within 0 and actual before it is shared out: 1800 fills the earlier 600 and
    // leaves 1200, while 9999 counts as 3600.
    const Case cases[] = {
        {0, 600, 3600, 0, 0},
        {3600, 600, 3600, 600, 3000},
        {300, 600, 3600, 300, 0},
        {1800, 600, 3600, 600, 1200},
        {9999, 600, 3600, 600, 3000},  // stored coverage above the entry's length
        {-5, 600, 3600, 0, 0},
    };
    for (const auto& c : cases) {
        const auto [earlier, later] = split_coverage(c.covered, c.first, c.actual);
        EXPECT_EQ(earlier, c.earlier) << c.covered << " at " << c.first;
        EXPECT_EQ(later, c.later) << c.covered << " at " << c.first;
    }
}

}  // namespace
}  // namespace kes::server::testing
