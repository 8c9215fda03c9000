/*
 * Exercises the background observer, which repeats cycles that sample repositories and save the
 * tracking state, on a real store file. Tests either start an observer on the fixture's shared
 * state and wait for cycles to pass, or call the cycle directly to step it by hand. They then
 * judge it by the store file, the state or a command's answer. While an observer runs, the state
 * must be reached through the tracking lock, by inspect or by a command.
 */
#include "observer.h"

#include <stdexcept>
#include <thread>

#include "kes/tracking/json.h"
#include "tracking_fixture.h"

namespace kes::desktop {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr auto short_pause = 20ms;

// Waits up to ten seconds for `condition`.
template <class F>
bool eventually(F condition) {
    // 1000 sleeps of 10 ms make the ten seconds; time spent in the condition itself comes on top.
    for (int i = 0; i < 1000; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    // A last check, so that a condition met during the final sleep still counts.
    return condition();
}

// Returns once a whole cycle has run that began after the call: the cycle in
// progress at the call may have started before it, so two more must end.
void wait_for_a_whole_cycle(const Observer& observer) {
    // If 5 cycles have ended at the call, the sixth may already be under way; once the count is 7,
    // the seventh is known to have begun after the call.
    const auto from = observer.cycles();
    // A failed ASSERT returns from this helper only; the calling test records the failure and goes
    // on.
    ASSERT_TRUE(eventually([&] { return observer.cycles() >= from + 2; })) << "the observer stopped cycling";
}

class ObserverTest : public CommandFixture {};

TEST_F(ObserverTest, SavesEveryCycleOnlyWhileAWorkspaceIsActive) {
    Observer observer(state, short_pause);
    wait_for_a_whole_cycle(observer);
    EXPECT_FALSE(std::filesystem::exists(store));  // no workspace: nothing written

    activate("A");
    wait_for_a_whole_cycle(observer);
    EXPECT_TRUE(std::filesystem::exists(store));
    // With the file gone and the state unchanged, it can come back only if a cycle saves without
    // looking for changes.
    std::filesystem::remove(store);
    wait_for_a_whole_cycle(observer);
    EXPECT_TRUE(std::filesystem::exists(store));  // and again, changed or not

    inspect([](TrackingState& t) { t.active_workspace.reset(); });
    wait_for_a_whole_cycle(observer);  // a cycle in flight at the reset may still save once
    // Cycles that could still have seen the workspace have ended by now, so none can bring the
    // file back after this removal.
    std::filesystem::remove(store);
    wait_for_a_whole_cycle(observer);
    EXPECT_FALSE(std::filesystem::exists(store));
}

TEST_F(ObserverTest, OneCycleSamplesARealRepositoryAndSavesWhatItInferred) {
    const auto repo = temp / "repo";
    std::filesystem::create_directories(repo);
    kes::testing::sh(repo, "git init -q -b main && git -c user.name=K -c user.email=k@example.com "
                           "-c commit.gpgsign=false commit -q --allow-empty -m start");
    inspect([&](TrackingState& t) {
        auto added = t.tracker.add(repo, "A");
        ASSERT_TRUE(added) << added.error();
        t.tracker.repositories[0].mode = tracking::mode::assisted;
        t.tracker.repositories[0].server_id = "project-1";
    });
    activate("A");

    auto hint = tracking::platform_change_hint();
    // Called on the test's own thread with no observer running, so exactly two samples are taken,
    // one on each side of the file change.
    Observer::cycle(*state, *hint);  // the first sample becomes the baseline
    EXPECT_TRUE(inspect([](TrackingState& t) { return t.tracker.repositories[0].baseline.has_value(); }));
    EXPECT_TRUE(inspect([](TrackingState& t) { return t.tracker.sessions.empty(); }));

    kes::testing::write_file(repo / "main.cpp", "int main() {}\n");
    Observer::cycle(*state, *hint);
    // Parsed directly from the file, because loading it as start-up does would close the open
    // session and hide the active state.
    auto stored = tracking::tracker_from_json(read_all(store));
    ASSERT_TRUE(stored) << stored.error();
    ASSERT_EQ(stored->sessions.size(), 1U);
    EXPECT_EQ(stored->sessions[0].state, "active");
    EXPECT_EQ(stored->sessions[0].evidence.back().kind, "file_activity");
}

TEST_F(ObserverTest, FailedSaveStopsEveryLaterSave) {
    // A file where the store's folder belongs makes the save fail.
    kes::testing::write_file(store.parent_path(), "in the way");
    activate("A");
    Observer observer(state, short_pause);
    // The failure happens on the observer's thread, so the test polls for it under the lock.
    ASSERT_TRUE(eventually([&] { return inspect([](TrackingState& t) { return t.storage_error.has_value(); }); }));
    // Returned by value, so the text stays valid after the lock is released.
    auto message = inspect([](TrackingState& t) { return *t.storage_error; });
    // Reading repeats the recorded save error itself, while a command that would write answers the
    // general repair message.
    EXPECT_EQ(run("tracking_state", {{"workspaceId", "A"}}).error(), message);
    EXPECT_EQ(run("tracking_finish", {{"repositoryId", "r"}}).error(),
              "Local activity storage needs repair before tracking");

    std::filesystem::remove(store.parent_path());  // the way is clear again, yet nothing is written
    wait_for_a_whole_cycle(observer);
    EXPECT_FALSE(std::filesystem::exists(store));
}

TEST_F(ObserverTest, BrokenStoreStaysByteIdenticalThroughCommandsAndCycles) {
    const std::string broken = "[1, 2";
    kes::testing::write_file(store, broken);
    // SetUp loaded the state before the broken file existed, so it must be loaded again to meet
    // it.
    start();
    activate("A");
    Observer observer(state, short_pause);
    // Write commands alternate with whole cycles. Their answers are ignored, since only the bytes
    // of the file matter here.
    for (int i = 0; i < 3; ++i) {
        (void)run("tracking_settings", {{"settings", {{"idleSeconds", 600}, {"mergeSeconds", 300}, {"minimumSeconds", 0}}}});
        (void)run("tracking_remove_session", {{"id", "x"}});
        wait_for_a_whole_cycle(observer);
    }
    EXPECT_EQ(read_all(store), broken);
}

TEST_F(ObserverTest, CommandsRunWhileTheObserverCycles) {
    {
        // This reference is used after its lock is released, so the setup must be finished before
        // the observer starts.
        auto& t = tracking().tracker;
        t.repositories = {repository("ra", "A")};
        t.sessions = {session("s1", "ra")};
    }
    activate("A");
    // The short pause makes cycles and commands compete for the lock often.
    Observer observer(state, 1ms);
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c) {
        callers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                EXPECT_TRUE(run("tracking_state", {{"workspaceId", "A"}}));
                // At most one of the 3 x 20 = 60 calls finds s1 open; the others have nothing to
                // finish and must still succeed.
                EXPECT_TRUE(run("tracking_finish", {{"repositoryId", "ra"}}));
            }
        });
    }
    for (auto& caller : callers) caller.join();
    EXPECT_EQ(inspect([](TrackingState& t) { return t.tracker.sessions[0].state; }), "completed");
}

TEST_F(ObserverTest, PoisonedLockIsSkippedSilently) {
    activate("A");
    try {
        auto lock = state->tracking.lock();
        throw std::runtime_error("fault in a command");
    } catch (const std::runtime_error&) {
    }
    Observer observer(state, short_pause);
    // The wait passes only if a cycle that finds the lock poisoned still counts as a cycle and the
    // thread lives on.
    wait_for_a_whole_cycle(observer);
    EXPECT_FALSE(std::filesystem::exists(store));
    EXPECT_FALSE(observer.ended_by_fault());
    EXPECT_EQ(run("tracking_state", {{"workspaceId", "A"}}).error(), "Activity state unavailable");
}

TEST_F(ObserverTest, AFaultInACycleEndsObservationAndPoisonsTheLock) {
    activate("A");
    // The third argument replaces the work of a cycle. Throwing while the lock is held has two
    // effects to check: the thread ends and the lock is poisoned.
    Observer observer(state, short_pause, [](NativeState& shared, tracking::ChangeHint&) {
        auto lock = shared.tracking.lock();
        throw std::runtime_error("fault in a cycle");
    });
    ASSERT_TRUE(eventually([&] { return observer.ended_by_fault(); }));
    // A cycle that throws is not counted as ended.
    EXPECT_EQ(observer.cycles(), 0U);
    EXPECT_EQ(run("tracking_state", {{"workspaceId", "A"}}).error(), "Activity state unavailable");
    EXPECT_TRUE(run("open_compact_timer"));  // the program runs on
}

}  // namespace
}  // namespace kes::desktop
