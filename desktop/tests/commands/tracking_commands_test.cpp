/*
 * Drives the tracking commands by name over repositories and sessions of two workspaces, and
 * checks answers, exact refusals and what reaches the store file. The seeded state lives only in
 * memory, so the store file appears only when a command saves, and its presence or absence serves
 * as evidence. Arguments are decoded before the lock is taken, and the state of the store is
 * checked before the workspace scope. The last two tests use the plain fixture with a broken store
 * and a poisoned lock.
 */
#include <stdexcept>

#include "kes/tracking/json.h"
#include "tracking_fixture.h"

namespace kes::desktop {
namespace {

using namespace testing;
using tracking::Tracker;

// Seeds two repositories in workspace A and one in B. Session s3 names a repository that is not in
// the list, and s4 is paused, so scope and open states can both be checked.
class TrackingCommands : public CommandFixture {
protected:
    void SetUp() override {
        CommandFixture::SetUp();
        // The lock is released at the end of this statement while the reference stays in use,
        // which works because no observer runs in these tests.
        auto& t = tracking().tracker;
        t.repositories = {repository("ra", "A"), repository("rb", "B"), repository("ra2", "A")};
        t.sessions = {session("s1", "ra"), session("s2", "rb"), session("s3", "ghost"), session("s4", "ra2", "paused")};
    }

    // The store as written (loading would close the open sessions).
    Tracker saved() {
        auto loaded = tracking::tracker_from_json(read_all(store));
        // ASSERT cannot be used in a function that returns a value, so a failed parse is recorded
        // here and an empty tracker is returned.
        EXPECT_TRUE(loaded);
        return loaded ? *loaded : Tracker{};
    }
};

TEST_F(TrackingCommands, StateAnswersOnlyTheActiveWorkspace) {
    EXPECT_EQ(run("tracking_state", {{"workspaceId", "A"}}).error(),
              "Open your authenticated workspace before viewing local activity.");
    activate("A");
    // Asking for a workspace other than the active one gets the same refusal as having none
    // active.
    EXPECT_EQ(run("tracking_state", {{"workspaceId", "B"}}).error(),
              "Open your authenticated workspace before viewing local activity.");

    auto answer = run("tracking_state", {{"workspaceId", "A"}});
    ASSERT_TRUE(answer) << answer.error();
    std::vector<std::string> keys;
    for (auto& [key, value] : answer->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"repositories", "sessions", "settings"}));
    ASSERT_EQ((*answer)["repositories"].size(), 2U);
    EXPECT_EQ((*answer)["repositories"][0]["id"], "ra");
    EXPECT_EQ((*answer)["repositories"][1]["id"], "ra2");
    // A session belongs to a workspace through its repository: s2 drops out with rb, and s3 has no
    // repository to place it.
    ASSERT_EQ((*answer)["sessions"].size(), 2U);  // never the session of an unknown repository
    EXPECT_EQ((*answer)["sessions"][0]["id"], "s1");
    EXPECT_EQ((*answer)["sessions"][1]["id"], "s4");
    EXPECT_EQ((*answer)["settings"], (Json{{"idleSeconds", 600}, {"mergeSeconds", 300}, {"minimumSeconds", 300}}));
    EXPECT_FALSE(std::filesystem::exists(store));  // reading never saves
}

TEST_F(TrackingCommands, ConfigureChecksModeFirstThenScopeThenCompletesAndSaves) {
    activate("A");
    struct Case {
        Json arguments;
        const char* error;
    };
    // The second row is wrong in both arguments and shows that the mode is checked first. A
    // repository of another workspace and one that does not exist get the same answer.
    const Case refusals[] = {
        {{{"repositoryId", "ra"}, {"mode", "Automatic"}}, "Unknown tracking mode"},
        {{{"repositoryId", "nowhere"}, {"mode", "bogus"}}, "Unknown tracking mode"},
        {{{"repositoryId", "rb"}, {"mode", "automatic"}}, "Repository is outside the active workspace"},
        {{{"repositoryId", "nowhere"}, {"mode", "assisted"}}, "Repository is outside the active workspace"},
        {{{"repositoryId", "ra"}}, "Command tracking_configure: missing argument \"mode\""},
    };
    for (const auto& c : refusals) {
        EXPECT_EQ(run("tracking_configure", c.arguments).error(), c.error) << c.arguments.dump();
    }
    // Index 1 is s2 of repository rb, which the third refusal named; a refused command must not
    // have completed it.
    EXPECT_EQ(tracking().tracker.sessions[1].state, "active");  // B's session untouched
    EXPECT_FALSE(std::filesystem::exists(store));

    // A command with nothing to report answers JSON null, which is what the comparison with
    // nullptr checks.
    EXPECT_EQ(*run("tracking_configure", {{"repositoryId", "ra"}, {"serverId", "srv-1"}, {"mode", "automatic"}}), nullptr);
    auto stored = saved();
    EXPECT_EQ(stored.repositories[0].server_id, "srv-1");
    EXPECT_EQ(stored.repositories[0].mode, "automatic");
    // Reconfiguring ra completes its open session s1 and records the reason as its latest
    // evidence.
    EXPECT_EQ(stored.sessions[0].state, "completed");
    EXPECT_EQ(stored.sessions[0].evidence.back().detail, "Tracking configuration changed");
    EXPECT_EQ(stored.sessions[3].state, "paused");  // another repository's session stays open

    // An absent serverId clears the link; null counts as absent.
    EXPECT_EQ(*run("tracking_configure", {{"repositoryId", "ra"}, {"serverId", nullptr}, {"mode", "manual"}}), nullptr);
    EXPECT_EQ(saved().repositories[0].server_id, std::nullopt);
}

TEST_F(TrackingCommands, SettingsAreValidatedBeforeAnyLockAndNeedSomeWorkspace) {
    Json valid = {{"idleSeconds", 900}, {"mergeSeconds", 120}, {"minimumSeconds", 0}};
    // 30 seconds of idle time is below the minimum of one minute. The valid set has a merge time
    // of 120, between 30 and its idle time of 900, and a minimum of 0, the lowest allowed.
    Json invalid = {{"idleSeconds", 30}, {"mergeSeconds", 120}, {"minimumSeconds", 0}};
    // No workspace is active yet, so this message shows that the values are checked before the
    // workspace is.
    EXPECT_EQ(run("tracking_settings", {{"settings", invalid}}).error(),
              "Use idle 1\u2013120 minutes, merge 30 seconds\u2013idle, minimum 0\u201360 minutes.");
    EXPECT_EQ(run("tracking_settings", {{"settings", valid}}).error(), "Open your authenticated workspace first");
    EXPECT_FALSE(std::filesystem::exists(store));
    activate("B");
    EXPECT_EQ(*run("tracking_settings", {{"settings", valid}}), nullptr);
    EXPECT_EQ(saved().settings.idle_seconds, 900U);
}

TEST_F(TrackingCommands, FinishCompletesForReviewAndSavesEvenWithoutASession) {
    activate("A");
    EXPECT_EQ(run("tracking_finish", {{"repositoryId", "rb"}}).error(), "Repository is outside the active workspace");
    EXPECT_EQ(*run("tracking_finish", {{"repositoryId", "ra"}}), nullptr);
    EXPECT_EQ(saved().sessions[0].evidence.back().detail, "Finished for review");
    // Removing the file makes the second save visible, since that call changes nothing in the
    // sessions.
    std::filesystem::remove(store);
    EXPECT_EQ(*run("tracking_finish", {{"repositoryId", "ra"}}), nullptr);  // nothing open any more
    EXPECT_TRUE(std::filesystem::exists(store));
}

TEST_F(TrackingCommands, RemoveSessionIsScopedButAnUnknownIdStillSaves) {
    // With no matching session there is nothing to check against a workspace, so the command
    // succeeds and saves.
    EXPECT_EQ(*run("tracking_remove_session", {{"id", "missing"}}), nullptr);  // no workspace active
    EXPECT_TRUE(std::filesystem::exists(store));
    // The session exists but no workspace is active, so the scope check refuses it.
    EXPECT_EQ(run("tracking_remove_session", {{"id", "s1"}}).error(), "Session is outside the active workspace");
    activate("A");
    EXPECT_EQ(run("tracking_remove_session", {{"id", "s2"}}).error(), "Session is outside the active workspace");
    // The repository of s3 is unknown, so the session lies outside whichever workspace is active.
    EXPECT_EQ(run("tracking_remove_session", {{"id", "s3"}}).error(), "Session is outside the active workspace");
    EXPECT_EQ(*run("tracking_remove_session", {{"id", "s1"}}), nullptr);  // open, yet removed
    auto stored = saved();
    // Four sessions less s1 leave three, and s2 moves up to index 0.
    ASSERT_EQ(stored.sessions.size(), 3U);
    EXPECT_EQ(stored.sessions[0].id, "s2");
}

TEST_F(CommandFixture, BrokenStoreIsNeverWritten) {
    const std::string broken = "{\"repositories\": [oops";
    kes::testing::write_file(store, broken);
    // The state was first loaded in SetUp, before this file existed, so it is loaded again to meet
    // the broken text.
    start();
    activate("A");
    EXPECT_EQ(run("tracking_state", {{"workspaceId", "A"}}).error(),
              "Local activity is invalid; restore its backup before tracking");
    const char* repair = "Local activity storage needs repair before tracking";
    // Repository r does not exist, yet the repair message is answered, so the storage check comes
    // before the scope check.
    EXPECT_EQ(run("tracking_configure", {{"repositoryId", "r"}, {"mode", "manual"}}).error(), repair);
    EXPECT_EQ(run("tracking_settings", {{"settings", {{"idleSeconds", 600}, {"mergeSeconds", 300}, {"minimumSeconds", 300}}}})
                  .error(),
              repair);
    EXPECT_EQ(run("tracking_finish", {{"repositoryId", "r"}}).error(), repair);
    EXPECT_EQ(run("tracking_remove_session", {{"id", "x"}}).error(), repair);
    EXPECT_EQ(read_all(store), broken);
}

TEST_F(CommandFixture, PoisonedTrackingLockMakesEveryTrackingCommandUnavailable) {
    try {
        // The workspace is set before the throw, so tracking_state would pass its workspace check;
        // the poisoned lock must refuse it all the same.
        auto lock = state->tracking.lock();
        (*lock)->active_workspace = "A";
        throw std::runtime_error("fatal fault while holding the lock");
    } catch (const std::runtime_error&) {
    }
    // The ids r and x match nothing, so a command that got past the lock would give a different
    // answer.
    const std::pair<const char*, Json> calls[] = {
        {"tracking_state", {{"workspaceId", "A"}}},
        {"tracking_configure", {{"repositoryId", "r"}, {"mode", "manual"}}},
        {"tracking_settings", {{"settings", {{"idleSeconds", 600}, {"mergeSeconds", 300}, {"minimumSeconds", 300}}}}},
        {"tracking_finish", {{"repositoryId", "r"}}},
        {"tracking_remove_session", {{"id", "x"}}},
    };
    for (const auto& [name, arguments] : calls) {
        EXPECT_EQ(run(name, arguments).error(), "Activity state unavailable") << name;
    }
    // Argument errors still come first: decoding happens before any lock.
    EXPECT_EQ(run("tracking_finish").error(), "Command tracking_finish: missing argument \"repositoryId\"");
}

}  // namespace
}  // namespace kes::desktop
