/*
 * Runs the select_repository and git_preview commands against a real Git repository built in the
 * fixture's temporary folder. The tests steer the choice through the fake folder dialog, call the
 * commands by name and check the answer or the exact error text. Both commands share the selected
 * repository in the native state, which has its own lock, so a preview needs an earlier successful
 * selection.
 */
#include <stdexcept>

#include "tracking_fixture.h"

namespace kes::desktop {
namespace {

using namespace testing;
using kes::testing::sh;

class GitCommands : public CommandFixture {
protected:
    std::filesystem::path repo = temp / "repo";

    void SetUp() override {
        CommandFixture::SetUp();
        std::filesystem::create_directories(repo);
        // The expected identity comes from this URL: the scheme and the .git suffix drop out,
        // which leaves github.com/kestrum/app.
        sh(repo, "git init -q -b main && git remote add origin https://github.com/kestrum/app.git");
        // User and signing are set per command, so the commits succeed whatever Git configuration
        // the machine has.
        sh(repo, "for i in 1 2 3; do git -c user.name=K -c user.email=k@example.com -c commit.gpgsign=false "
                 "commit -q --allow-empty -m \"change $i\"; done");
    }
};

TEST_F(GitCommands, SelectingARepositoryAnswersItsIdentityAndEnablesThePreview) {
    Json preview_arguments = {{"since", "1970-01-01"}, {"subjects", true}, {"branches", true}};
    EXPECT_EQ(run("git_preview", preview_arguments).error(), "Select a repository first");

    dialogs.folder = repo;
    EXPECT_EQ(*run("select_repository"), "github.com/kestrum/app");
    EXPECT_EQ(dialogs.titles.back(), "Select a Git repository");

    auto preview = run("git_preview", preview_arguments);
    ASSERT_TRUE(preview) << preview.error();
    std::vector<std::string> keys;
    for (auto& [key, value] : preview->items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"identity", "commits"}));
    ASSERT_EQ((*preview)["commits"].size(), 3U);
    EXPECT_EQ((*preview)["commits"][0]["subject"], "change 3");
    EXPECT_EQ((*preview)["commits"][0]["branch"], "main");
    // Only the commit at the tip of main carries a branch; an older one leaves the key out instead
    // of holding null.
    EXPECT_FALSE((*preview)["commits"][1].contains("branch"));

    auto plain = run("git_preview", {{"since", "1970-01-01"}, {"subjects", false}, {"branches", false}});
    EXPECT_FALSE((*plain)["commits"][0].contains("subject"));
    EXPECT_EQ(run("git_preview", {{"since", "1970/01/01"}, {"subjects", false}, {"branches", false}}).error(),
              "Use --since YYYY-MM-DD");
}

TEST_F(GitCommands, CancelOrFailureKeepsThePreviousChoice) {
    dialogs.folder = repo;
    ASSERT_TRUE(run("select_repository"));

    dialogs.folder.reset();
    EXPECT_EQ(run("select_repository").error(), "Selection cancelled");
    auto local = temp / "local";
    std::filesystem::create_directories(local);
    sh(local, "git init -q -b main && git remote add origin /srv/git/app.git");
    dialogs.folder = local;
    EXPECT_FALSE(run("select_repository"));  // a local remote is never an identity
    // The dialog did return the local folder, but a refused folder must not replace the earlier
    // choice, so the preview below still works.
    EXPECT_EQ(**state->selected_repository.lock(), repo);
    EXPECT_TRUE(run("git_preview", {{"since", "1970-01-01"}, {"subjects", false}, {"branches", false}}));
}

TEST_F(GitCommands, PoisonedRepositoryLockAnswersUnavailable) {
    try {
        // The exception leaves the block while the lock is held, and that is what poisons it.
        // Caught inside the block, it would leave the lock usable.
        auto lock = state->selected_repository.lock();
        throw std::runtime_error("fault");
    } catch (const std::runtime_error&) {
    }
    dialogs.folder = repo;
    EXPECT_EQ(run("select_repository").error(), "Repository state unavailable");
    EXPECT_EQ(run("git_preview", {{"since", "1970-01-01"}, {"subjects", false}, {"branches", false}}).error(),
              "Repository state unavailable");
    // The tracking lock is a different lock and stays usable.
    EXPECT_EQ(run("tracking_state", {{"workspaceId", "A"}}).error(),
              "Open your authenticated workspace before viewing local activity.");
}

}  // namespace
}  // namespace kes::desktop
