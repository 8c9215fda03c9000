/*
 * Tests the state changes behind the workspace commands by calling them directly, without a
 * server. adopt_snapshot moves the active workspace to the one named in an answer and completes
 * open sessions when it differs; sign_out_locally completes them, clears the workspace and saves.
 * The fixture starts with an active, a paused and a completed session across two workspaces, so
 * each test can tell which ones were touched. Saving is judged by the store file on disk.
 */
#include "workspace_state.h"

#include <stdexcept>

#include "kes/tracking/json.h"
#include "tracking_fixture.h"

namespace kes::desktop {
namespace {

using namespace testing;

// Takes any Json as the identity so that tests can also build answers whose id is a number or
// null.
Json snapshot_of(Json id) { return Json{{"workspace", {{"id", std::move(id)}, {"name", "Studio"}}}}; }

class WorkspaceState : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        auto& t = tracking().tracker;
        t.repositories = {repository("ra", "A"), repository("rb", "B")};
        t.sessions = {session("s1", "ra"), session("s2", "rb", "paused"), session("s3", "ra", "completed")};
        // Set so that the workspace change can be seen to clear it.
        t.repositories[0].baseline = tracking::Sample{"main", "abc", 7};
    }
};

TEST(SnapshotRequest, OnlyAGetWithAQueryCounts) {
    EXPECT_TRUE(is_snapshot_request("GET", "/api/v1/snapshot?from=2026-01-01&to=2026-01-08"));
    // The '?' alone is enough, even with nothing after it. The method is compared in exact case,
    // and the path must end right at the '?'.
    EXPECT_TRUE(is_snapshot_request("GET", "/api/v1/snapshot?"));
    EXPECT_FALSE(is_snapshot_request("GET", "/api/v1/snapshot"));
    EXPECT_FALSE(is_snapshot_request("POST", "/api/v1/snapshot?x=1"));
    EXPECT_FALSE(is_snapshot_request("get", "/api/v1/snapshot?x=1"));
    EXPECT_FALSE(is_snapshot_request("GET", "/api/v1/snapshots?x=1"));
}

TEST_F(WorkspaceState, ChangingWorkspaceCompletesOpenSessionsOnceAndSavesNothing) {
    // Going from no workspace to A counts as a change, so even the session that belongs to A is
    // completed.
    ASSERT_TRUE(adopt_snapshot(*state, snapshot_of("A")));  // first snapshot: from none to A
    {
        auto& t = tracking();
        EXPECT_EQ(t.active_workspace, "A");
        EXPECT_EQ(t.tracker.sessions[0].state, "completed");
        EXPECT_EQ(t.tracker.sessions[0].evidence.back().detail, "Workspace changed");
        EXPECT_EQ(t.tracker.sessions[1].state, "completed");  // every repository, any workspace
        EXPECT_EQ(t.tracker.sessions[2].evidence.size(), 1U);   // a closed session is left alone
        EXPECT_FALSE(t.tracker.repositories[0].baseline);
    }
    // Becomes sessions[3], after the fixture's three, and is the one session still open when B
    // arrives.
    tracking().tracker.sessions.push_back(session("s4", "rb"));
    ASSERT_TRUE(adopt_snapshot(*state, snapshot_of("B")));
    EXPECT_EQ(tracking().active_workspace, "B");
    EXPECT_EQ(tracking().tracker.sessions[3].evidence.back().detail, "Workspace changed");

    auto before = tracking().tracker;
    tracking().tracker.sessions.push_back(session("s5", "rb"));
    ASSERT_TRUE(adopt_snapshot(*state, snapshot_of("B")));  // the same workspace again: nothing changes
    EXPECT_EQ(tracking().tracker.sessions.back().state, "active");
    EXPECT_FALSE(std::filesystem::exists(store));
}

TEST_F(WorkspaceState, AnswerWithoutTextualIdentityChangesNothing) {
    activate("A");
    // Covers an id that is a number, null or absent, a workspace that is not an object, an id at
    // the wrong level, and answers that are not objects at all.
    for (const auto& answer : {snapshot_of(42), snapshot_of(nullptr), Json{{"workspace", Json::object()}},
                               Json{{"workspace", "A"}}, Json{{"id", "A"}}, Json::array(), Json("A"), Json()}) {
        auto adopted = adopt_snapshot(*state, answer);
        ASSERT_FALSE(adopted) << answer.dump();
        EXPECT_EQ(adopted.error(), "Workspace response has no identity");
    }
    EXPECT_EQ(tracking().active_workspace, "A");
    EXPECT_EQ(tracking().tracker.sessions[0].state, "active");
}

TEST_F(WorkspaceState, SignOutCompletesClearsAndSavesUnlessBroken) {
    activate("A");
    ASSERT_TRUE(sign_out_locally(*state));
    EXPECT_FALSE(tracking().active_workspace);
    auto stored = tracking::tracker_from_json(read_all(store));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sessions[0].evidence.back().detail, "Signed out");
    EXPECT_EQ(stored->sessions[1].evidence.back().detail, "Signed out");

    const std::string broken = "not json";
    kes::testing::write_file(store, broken);
    // Starts again with the unreadable file in place. Signing out still succeeds, but the file is
    // left as it was, so its contents are not overwritten.
    start();
    activate("A");
    ASSERT_TRUE(sign_out_locally(*state));
    EXPECT_EQ(read_all(store), broken);
}

TEST_F(WorkspaceState, FailedSignOutSaveBecomesTheStorageError) {
    // A folder where the store file should be makes the save fail.
    std::filesystem::create_directories(store);
    // Signing out succeeds although the save fails. The failure is kept in storage_error, and
    // tracking_state then returns it as its error.
    ASSERT_TRUE(sign_out_locally(*state));
    EXPECT_TRUE(tracking().storage_error);
    EXPECT_EQ(run("tracking_state", {{"workspaceId", "A"}}).error(), *tracking().storage_error);
}

TEST_F(WorkspaceState, PoisonedLockRefusesBoth) {
    try {
        auto lock = state->tracking.lock();
        // Throwing while the lock is held unwinds through it and leaves the state marked as
        // poisoned, so later attempts to lock it are refused.
        throw std::runtime_error("fault");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(adopt_snapshot(*state, snapshot_of("A")).error(), "Activity state unavailable");
    EXPECT_EQ(sign_out_locally(*state).error(), "Activity state unavailable");
    // A snapshot without an identity is refused before the lock is needed.
    EXPECT_EQ(adopt_snapshot(*state, snapshot_of(1)).error(), "Workspace response has no identity");
}

}  // namespace
}  // namespace kes::desktop
