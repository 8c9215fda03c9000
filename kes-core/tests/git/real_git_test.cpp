// The runner on the real Git tool: what the repository configures to run on
// its own (hooks, a file-system monitor) never runs.

#include <gtest/gtest.h>

#include "kes/git.h"
#include "process_checks.h"
#include "repo_fixture.h"
#include "temp_dir.h"

namespace {

using kes::testing::sh;
using kes::testing::TempDir;

// Installs an executable script that creates `marker` when run.
void install_marker_script(const std::filesystem::path& script, const std::filesystem::path& marker) {
    kes::testing::write_file(script, "#!/bin/sh\ntouch " + kes::testing::shell_quote(marker.string()) + "\nexit 1\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

TEST(RealGit, RunsNoHookOfTheRepository) {
    TempDir dir;
    auto repo = dir / "repo";
    kes::testing::init_repository(repo);
    auto marker = dir / "hook-ran";
    // Hooks in the default folder and in a folder the repository configures.
    install_marker_script(repo / ".git/hooks/pre-commit", marker);
    install_marker_script(repo / "hooks/post-commit", marker);
    sh(repo, "git config core.hooksPath hooks");

    auto output = kes::git(repo, {"commit", "-q", "--allow-empty", "-m", "through the runner"});
    ASSERT_TRUE(output) << output.error();
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(sh(repo, "git log --format=%s"), "through the runner\n");

    // The same command outside the runner does run the hook, so the fixture is live.
    sh(repo, "git commit -q --allow-empty -m direct");
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(RealGit, RunsNoFileSystemMonitorOfTheRepository) {
    TempDir dir;
    auto repo = dir / "repo";
    kes::testing::init_repository(repo);
    kes::testing::write_file(repo / "tracked.txt", "content\n");
    sh(repo, "git add tracked.txt && git commit -q -m first");
    auto marker = dir / "monitor-ran";
    install_marker_script(dir / "fsmonitor", marker);
    sh(repo, "git config core.fsmonitor " + kes::testing::shell_quote((dir / "fsmonitor").string()));

    auto before = kes::testing::open_descriptor_count();
    auto output = kes::git(repo, {"status", "--porcelain"});
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(*output, "");
    EXPECT_FALSE(std::filesystem::exists(marker));
    EXPECT_EQ(kes::testing::open_descriptor_count(), before);
    EXPECT_TRUE(kes::testing::has_no_child());

    sh(repo, "git status --porcelain > /dev/null");
    EXPECT_TRUE(std::filesystem::exists(marker));
}

TEST(RealGit, AFailingCommandGivesTheGenericMessage) {
    TempDir dir;
    auto repo = dir / "repo";
    kes::testing::init_repository(repo);
    // No remote "origin", and a folder that is not a repository: one message for both.
    for (const auto& folder : {repo, dir / "missing"}) {
        auto output = kes::git(folder, {"remote", "get-url", "origin"});
        ASSERT_FALSE(output);
        EXPECT_EQ(output.error(), "Git metadata unavailable or exceeds the safe size limit.");
    }
}

}  // namespace
