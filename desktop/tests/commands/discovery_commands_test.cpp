/*
 * Runs the discovery command against real Git folders in a temporary directory, with the folder
 * picker scripted. Each test activates a workspace, sets what the picker answers, runs the command
 * and then compares two views: the tracker in memory and the store file on disk. The difference
 * between the two matters, since a refused or partly completed discovery must not write the store.
 */
#include "kes/tracking/json.h"
#include "tracking_fixture.h"

namespace kes::desktop {
namespace {

using namespace testing;
using kes::testing::sh;

class DiscoveryCommands : public CommandFixture {
protected:
    // Built from the base fixture's temp, which is initialised before this member. The folder
    // itself appears only once make_repository creates something in it.
    std::filesystem::path projects = temp / "projects";

    // A repository with an origin remote under `projects`.
    std::filesystem::path make_repository(const std::string& name) {
        // The src subfolder gives tests a place inside the repository that is not its top level.
        // No commit is made, so discovery has to work on a repository without history.
        auto folder = projects / name;
        std::filesystem::create_directories(folder / "src");
        sh(folder, "git init -q -b main && git remote add origin https://github.com/kestrum/" + name + ".git");
        return folder;
    }

    std::vector<std::string> paths() {
        // Copies the strings out inside the callback, so the result does not refer to tracker
        // state afterwards.
        return inspect([](TrackingState& t) {
            std::vector<std::string> out;
            for (const auto& r : t.tracker.repositories) out.push_back(r.path);
            return out;
        });
    }

    tracking::Tracker saved() {
        // Parses the file on disk rather than the live tracker, so it proves what was persisted. A
        // parse failure is recorded without ending the test, and the empty tracker returned then
        // makes the caller's size checks fail too.
        auto loaded = tracking::tracker_from_json(read_all(store));
        EXPECT_TRUE(loaded) << (loaded ? "" : loaded.error());
        return loaded ? *loaded : tracking::Tracker{};
    }
};

TEST_F(DiscoveryCommands, ApprovesTheTopLevelOfOneRepository) {
    auto repo = make_repository("app");
    EXPECT_EQ(run("tracking_discover", {{"workspaceId", "A"}, {"workspace", false}}).error(),
              "Open your authenticated workspace first");
    EXPECT_TRUE(dialogs.titles.empty());  // no picker before the workspace check

    activate("A");
    // Picks a subfolder on purpose: the stored path must be the repository root, not the folder
    // chosen.
    dialogs.folder = repo / "src";
    auto answer = run("tracking_discover", {{"workspaceId", "A"}, {"workspace", false}});
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, (Json{{"ok", true}}));
    EXPECT_EQ(dialogs.titles, (std::vector<std::string>{"Choose a repository"}));

    auto stored = saved();
    ASSERT_EQ(stored.repositories.size(), 1U);
    // Compared in canonical form because the temporary directory may be reached through a symbolic
    // link.
    EXPECT_EQ(stored.repositories[0].path, std::filesystem::canonical(repo).string());
    EXPECT_EQ(stored.repositories[0].identity, "github.com/kestrum/app");
    EXPECT_EQ(stored.repositories[0].mode, "manual");
    EXPECT_FALSE(stored.repositories[0].server_id);
    EXPECT_TRUE(stored.workspaces.empty());  // only a workspace search lists its folder
}

TEST_F(DiscoveryCommands, WorkspaceSearchRefreshesKnownAndAppendsNewOnce) {
    activate("A");
    auto first = make_repository("alpha");
    make_repository("beta");
    make_repository("gamma");
    // No picker answer is set yet, which would count as a cancelled selection, so success here
    // shows that manualPath is used instead.
    ASSERT_TRUE(run("tracking_discover", {{"workspaceId", "A"}, {"workspace", false}, {"manualPath", first.string()}}));
    const auto first_id = tracking().tracker.repositories.at(0).id;

    // The first round refreshes alpha and adds beta and gamma. The second finds all three known,
    // so the counts must stay at three repositories and one workspace folder.
    for (int round = 0; round < 2; ++round) {
        dialogs.folder = projects;
        auto answer = run("tracking_discover", {{"workspaceId", "A"}, {"workspace", true}});
        ASSERT_TRUE(answer) << answer.error();
    }
    EXPECT_EQ(dialogs.titles.back(), "Choose an approved workspace (up to four levels)");
    auto stored = saved();
    ASSERT_EQ(stored.repositories.size(), 3U);
    EXPECT_EQ(stored.repositories[0].id, first_id);  // refreshed in place, not duplicated
    EXPECT_EQ(stored.workspaces, (std::vector<std::string>{std::filesystem::canonical(projects).string()}));
}

TEST_F(DiscoveryCommands, RefusalsChangeNothing) {
    auto repo = make_repository("app");
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> picked;
        // Runs while the picker is open, after the command's first workspace check has passed, so
        // these cases reach the check made after the selection.
        std::function<void()> while_open;
        // Null where only the refusal matters and the wording is left open.
        const char* error;
    };
    const Case cases[] = {
        {"cancelled picker", std::nullopt, nullptr, "Selection cancelled"},
        {"another workspace loaded meanwhile", repo, [this] { tracking().active_workspace = "B"; },
         "Workspace changed during selection"},
        {"signed out meanwhile", repo, [this] { tracking().active_workspace.reset(); },
         "Workspace changed during selection"},
        {"not a repository", projects, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Repeated for each case because an earlier hook may have switched or cleared the active
        // workspace.
        activate("A");
        dialogs.folder = c.picked;
        dialogs.while_open = c.while_open;
        auto answer = run("tracking_discover", {{"workspaceId", "A"}, {"workspace", false}});
        ASSERT_FALSE(answer);
        if (c.error) {
            EXPECT_EQ(answer.error(), c.error);
        }
        EXPECT_TRUE(paths().empty());
        // Neither the refusal nor the checks around it may create the store file; an empty list in
        // memory alone would not show that.
        EXPECT_FALSE(std::filesystem::exists(store));
    }
}

TEST_F(DiscoveryCommands, RepositoryLimitKeepsTheApprovalsBeforeIt) {
    inspect([](TrackingState& t) {
        // Fills 199 of the 200 places directly in memory, so nothing has been saved yet. Of the
        // three new repositories the first, "one", takes the last place and the next, "three",
        // meets the limit.
        for (int i = 0; i < 199; ++i) t.tracker.repositories.push_back(repository("r" + std::to_string(i), "A"));
    });
    activate("A");
    for (const char* name : {"one", "two", "three"}) make_repository(name);

    dialogs.folder = projects;
    EXPECT_EQ(run("tracking_discover", {{"workspaceId", "A"}, {"workspace", true}}).error(),
              "Limit of 200 approved repository paths reached.");
    auto approved = paths();
    ASSERT_EQ(approved.size(), 200U);
    EXPECT_EQ(std::filesystem::path(approved.back()).filename(), "one");  // discovery answers in name order
    // The command ended with an error, so it keeps the approval in memory but writes no store and
    // lists no workspace folder.
    EXPECT_FALSE(std::filesystem::exists(store));
    EXPECT_TRUE(tracking().tracker.workspaces.empty());

    // Kept in memory, the approval reaches the store with the next save of any command.
    ASSERT_TRUE(run("tracking_remove_session", {{"id", "none"}}));
    // The removal matches no session but still saves, carrying along all 200 repositories.
    EXPECT_EQ(saved().repositories.size(), 200U);
}

}  // namespace
}  // namespace kes::desktop
