#include "observer.h"

#include <stdexcept>
#include <thread>

#include "tracking_fixture.h"

namespace kes::desktop {
namespace {

using namespace testing;
using namespace std::chrono_literals;

constexpr auto short_pause = 20ms;

// Waits up to two seconds for `condition`.
template <class F>
bool eventually(F condition) {
    for (int i = 0; i < 200; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

class ObserverTest : public CommandFixture {};

TEST_F(ObserverTest, SavesEveryCycleOnlyWhileAWorkspaceIsActive) {
    Observer observer(state, short_pause);
    std::this_thread::sleep_for(short_pause * 10);
    EXPECT_FALSE(std::filesystem::exists(store));  // no workspace: nothing written

    activate("A");
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(store); }));
    std::filesystem::remove(store);
    EXPECT_TRUE(eventually([&] { return std::filesystem::exists(store); }));  // and again next cycle

    inspect([](TrackingState& t) { t.active_workspace.reset(); });
    std::this_thread::sleep_for(short_pause * 3);  // a cycle in flight may still save once
    std::filesystem::remove(store);
    std::this_thread::sleep_for(short_pause * 10);
    EXPECT_FALSE(std::filesystem::exists(store));
}

TEST_F(ObserverTest, FailedSaveStopsEveryLaterSave) {
    // A file where the store's folder belongs makes the save fail.
    kes::testing::write_file(store.parent_path(), "in the way");
    activate("A");
    Observer observer(state, short_pause);
    ASSERT_TRUE(eventually([&] { return inspect([](TrackingState& t) { return t.storage_error.has_value(); }); }));
    auto message = inspect([](TrackingState& t) { return *t.storage_error; });
    EXPECT_EQ(run("tracking_state", {{"workspaceId", "A"}}).error(), message);
    EXPECT_EQ(run("tracking_finish", {{"repositoryId", "r"}}).error(),
              "Local activity storage needs repair before tracking");

    std::filesystem::remove(store.parent_path());  // the way is clear again, yet nothing is written
    std::this_thread::sleep_for(short_pause * 10);
    EXPECT_FALSE(std::filesystem::exists(store));
}

TEST_F(ObserverTest, BrokenStoreStaysByteIdenticalThroughCommandsAndCycles) {
    const std::string broken = "[1, 2";
    kes::testing::write_file(store, broken);
    start();
    activate("A");
    Observer observer(state, short_pause);
    for (int i = 0; i < 5; ++i) {
        (void)run("tracking_settings", {{"settings", {{"idleSeconds", 600}, {"mergeSeconds", 300}, {"minimumSeconds", 0}}}});
        (void)run("tracking_remove_session", {{"id", "x"}});
        std::this_thread::sleep_for(short_pause);
    }
    EXPECT_EQ(read_all(store), broken);
}

TEST_F(ObserverTest, CommandsRunWhileTheObserverCycles) {
    {
        auto& t = tracking().tracker;
        t.repositories = {repository("ra", "A")};
        t.sessions = {session("s1", "ra")};
    }
    activate("A");
    Observer observer(state, 1ms);
    std::vector<std::thread> callers;
    for (int c = 0; c < 3; ++c) {
        callers.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                EXPECT_TRUE(run("tracking_state", {{"workspaceId", "A"}}));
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
        throw std::runtime_error("fault in a cycle");
    } catch (const std::runtime_error&) {
    }
    Observer observer(state, short_pause);
    std::this_thread::sleep_for(short_pause * 5);
    EXPECT_FALSE(std::filesystem::exists(store));
    EXPECT_EQ(run("tracking_state", {{"workspaceId", "A"}}).error(), "Activity state unavailable");
}

}  // namespace
}  // namespace kes::desktop
