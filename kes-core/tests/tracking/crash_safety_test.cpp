/*
 * Kills a process during repeated Tracker saves and checks that the file left behind loads as one
 * whole state. A state is computed from its number alone and also stores that number, so the
 * parent can read it back, rebuild the expected state and compare the two.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "fixtures.h"
#include "kes/tracking/records.h"
#include "temp_dir.h"

namespace kes::tracking {
namespace {

// The k-th state a saving process writes: its size varies, so a torn write would show.
Tracker state_number(std::uint64_t k) {
    Tracker tracker;
    tracker.settings.minimum_seconds = k;
    tracker.repositories = {test::observed_repository("r")};
    // For k = 10 this makes 10 % 7 = 3 sessions, with 10, 11 and 12 events, since 10 * 13 % 60 =
    // 10.
    for (std::uint64_t i = 0; i < k % 7; ++i) {
        auto session = test::session("s" + std::to_string(i), "r", "completed", i, i + 1);
        for (std::uint64_t j = 0; j < (k * 13 + i) % 60; ++j) session.event(j, "file_activity", "changed");
        tracker.sessions.push_back(std::move(session));
    }
    return tracker;
}

TEST(CrashSafety, KilledSavesLeaveOneCompleteState) {
    kes::testing::TempDir dir;
    const auto store = dir / "development-activity-v1.json";
    // Saved before the first fork, so a child killed before finishing any save still leaves a file
    // to load.
    ASSERT_TRUE(state_number(0).save(store));
    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> delay_us(0, 4000);
    std::uint64_t next_first = 1;
    int torn = 0;

    for (int round = 0; round < 250; ++round) {
        const std::uint64_t first = next_first;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (std::uint64_t k = first;; ++k)
                if (!state_number(k).save(store)) ::_exit(3);
        }
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child whose save failed exits with code 3 instead of dying by the signal, and is
        // caught here.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped on its own";

        auto loaded = Tracker::load(store);
        ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error();
        const std::uint64_t k = loaded->settings.minimum_seconds;
        if (*loaded != state_number(k)) ++torn;
        // Later children write numbers no earlier child used, so each state is unambiguous.
        next_first = std::max(next_first, k + 1) + 100'000;
    }
    EXPECT_EQ(torn, 0);
}

}  // namespace
}  // namespace kes::tracking
