/*
 * Tests how repositories are found and approved for tracking, using real Git folders in a
 * temporary directory. The ignore rules and file ids come first, then root(), which maps a path to
 * its repository's top level, and discover(), which searches a workspace. The Approval tests pass
 * paths to Tracker::add() and inspect both the returned record and the tracker's list. Expected
 * paths go through fs::canonical() because the temporary directory may itself be reached through a
 * symbolic link.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fixtures.h"
#include "git_fixtures.h"
#include "kes/tracking/discovery.h"
#include "kes/tracking/records.h"
#include "temp_dir.h"

namespace kes::tracking {
namespace {

namespace fs = std::filesystem;
using kes::testing::sh;
using kes::testing::TempDir;
using kes::testing::write_file;
using test::committed_repository;
using test::init_repository;

// Folder names must match a whole path component: "src/build/x.c" is ignored, but "builder/x.c"
// and "my-build/x" are not. Likewise "Cargo.lock" matches by its ending, while "lock.txt" does
// not.
TEST(Ignored, MatchesComponentsAndSuffixes) {
    struct Case { std::string_view path; bool ignored; };
    const Case cases[] = {
        {"src/build/x.c", true}, {"build", true}, {"node_modules", true}, {"a/.git/config", true},
        {"web/.next/cache", true}, {"target/debug/app", true}, {"dist/app.js", true}, {"coverage/lcov.info", true},
        {"vendor/lib.php", true}, {"Cargo.lock", true}, {"package-lock.json", true}, {"app/debug.log", true},
        {"notes.kestrum.json", true}, {"builder/x.c", false}, {"vendors/x", false}, {"Makefile", false},
        {"src/main.cpp", false}, {"logs/app.txt", false}, {"lock.txt", false}, {"my-build/x", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ignored(c.path), c.ignored) << c.path;
}

TEST(FileId, IsDeviceAndInodeOrThePathItself) {
    TempDir dir;
    struct stat info {};
    ASSERT_EQ(::stat(dir.path().c_str(), &info), 0);
    EXPECT_EQ(file_id(dir.path()), std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino));
    // With no file to stat, the id falls back to the path as text, and the byte FF becomes U+FFFD
    // so that the id is valid UTF-8.
    EXPECT_EQ(file_id(dir / "missing\xFF"), (dir.path().string() + "/missing\xEF\xBF\xBD"));
}

TEST(Root, ResolvesTheTopLevelFolderOrExplains) {
    TempDir dir;
    committed_repository(dir / "repo");
    fs::create_directories(dir / "repo" / "src" / "deep");
    fs::create_directories(dir / "plain");
    // The folder holding this link is not a repository, so the right answer can come only from the
    // link's target.
    fs::create_symlink(dir / "repo" / "src", dir / "link");
    const fs::path top = fs::canonical(dir / "repo");
    EXPECT_EQ(root(dir / "repo" / "src" / "deep"), top);
    EXPECT_EQ(root(dir / "link"), top);
    EXPECT_EQ(root(dir / "missing").error(), "Directory is unavailable");
    EXPECT_EQ(root(dir / "plain").error(), "Git metadata unavailable or exceeds the safe size limit.");
}

TEST(Discover, FindsRepositoriesUpToDepthFourSortedAndOnce) {
    TempDir dir;
    const fs::path ws = dir / "ws";
    // Depth counts folders below the workspace: "a/x/y/depth4" is the fourth and is found,
    // "a/x/y/z/depth5" is the fifth and is not.
    for (auto rel : {"b-app", "a/x/y/depth4", "a/x/y/z/depth5", "vendors/r", "builder/r", "node_modules/r",
                     "vendor/r", ".hidden/r", "b-app/nested", "target/r"})
        committed_repository(ws / rel);
    committed_repository(dir / "outside");
    fs::create_symlink(dir / "outside", ws / "linked");
    fs::create_directories(ws / "empty" / "deeper");

    auto found = discover(ws);
    ASSERT_TRUE(found) << found.error();
    const fs::path top = fs::canonical(ws);
    // Left out besides the too deep one are those under node_modules, vendor, target and .hidden,
    // the one nested inside b-app, and the one behind the symbolic link. "builder" and "vendors"
    // stay because they only resemble ignored names.
    EXPECT_EQ(*found, (std::vector<fs::path>{top / "a/x/y/depth4", top / "b-app", top / "builder/r", top / "vendors/r"}));

    // A workspace that is itself a repository yields just that repository.
    EXPECT_EQ(*discover(ws / "b-app"), (std::vector<fs::path>{top / "b-app"}));
    EXPECT_EQ(discover(dir / "missing").error(), "Workspace directory unavailable");
}

TEST(Discover, DropsDuplicatesAndCandidatesGitRefuses) {
    TempDir dir;
    const fs::path ws = dir / "ws";
    committed_repository(ws / "real");
    // A second folder whose Git data names the first one's working tree resolves to the
    // same top level; a broken ".git" file only drops its candidate.
    const fs::path real = fs::canonical(ws / "real");
    // Without this setting Git would take the folder holding the ".git" file as the working tree,
    // and "alias" would count as a second repository.
    sh(real, "git config core.worktree " + kes::testing::shell_quote(real.string()));
    write_file(ws / "alias" / ".git", "gitdir: " + (real / ".git").string() + "\n");
    write_file(ws / "broken" / ".git", "gitdir: /nowhere\n");
    auto found = discover(ws);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::vector<fs::path>{real}));
}

TEST(Discover, StopsAtTheVisitAndResultLimits) {
    TempDir dir;
    const fs::path ws = dir / "ws";
    committed_repository(ws / "a" / "b" / "repo");  // the fourth folder visited
    // The workspace itself uses up a visit: ws, a, b and repo make four, so a limit of 3 ends at b
    // with nothing found.
    EXPECT_TRUE(discover(ws, {.visits = 3, .results = 100, .depth = 4})->empty());
    EXPECT_EQ(discover(ws, {.visits = 4, .results = 100, .depth = 4})->size(), 1u);

    for (auto name : {"r1", "r2", "r3"}) committed_repository(ws / "many" / name);
    // Three repositories exist and 2000 visits are ample, so only the result limit can bring the
    // count down to 2.
    EXPECT_EQ(discover(ws / "many", {.visits = 2000, .results = 2, .depth = 4})->size(), 2u);
}

// Google Test builds a new fixture for each test, so every approval test starts with an empty
// tracker and its own folder.
class Approval : public ::testing::Test {
protected:
    TempDir dir;
    Tracker tracker;
};

TEST_F(Approval, ReadsANewManualRecord) {
    committed_repository(dir / "app");
    fs::create_directories(dir / "app" / "src");
    // Approving a subfolder must record the top-level folder, as the path and name checks below
    // show.
    auto added = tracker.add(dir / "app" / "src", "w1");
    ASSERT_TRUE(added) << added.error();
    const fs::path top = fs::canonical(dir / "app");
    EXPECT_EQ(added->path, top.string());
    EXPECT_EQ(added->name, "app");
    EXPECT_EQ(added->workspace_id, "w1");
    EXPECT_FALSE(added->server_id);
    EXPECT_FALSE(added->remote);
    // With no remote to name it, the repository gets an identity made from its own record id.
    EXPECT_EQ(added->identity, "local/" + added->id);
    EXPECT_EQ(added->branch, "main");
    EXPECT_FALSE(added->default_branch);
    EXPECT_EQ(added->mode, "manual");
    EXPECT_FALSE(added->last_activity);
    EXPECT_EQ(added->file_id, file_id(top));
    EXPECT_FALSE(added->baseline);
    ASSERT_EQ(tracker.repositories.size(), 1u);
    EXPECT_EQ(tracker.repositories[0], *added);
}

TEST_F(Approval, ReadsRemoteDefaultBranchAndDetachedHead) {
    committed_repository(dir / "app");
    // The remote refs are written by hand, so nothing is fetched. origin/HEAD pointing at
    // origin/main supplies the default branch, and the detached checkout leaves no current branch,
    // so the branch reads "HEAD".
    sh(dir / "app",
       "git remote add origin git@github.com:team/app.git && git update-ref refs/remotes/origin/main HEAD"
       " && git symbolic-ref refs/remotes/origin/HEAD refs/remotes/origin/main && git checkout -q --detach");
    auto added = tracker.add(dir / "app", "w1");
    ASSERT_TRUE(added) << added.error();
    // The user and the ".git" ending are dropped and the colon becomes a slash, and the result
    // also serves as the identity.
    EXPECT_EQ(added->remote, "github.com/team/app");
    EXPECT_EQ(added->identity, "github.com/team/app");
    EXPECT_EQ(added->default_branch, "main");
    EXPECT_EQ(added->branch, "HEAD");
}

TEST_F(Approval, RepeatedOrMovedApprovalRefreshesTheRecord) {
    committed_repository(dir / "app");
    auto first = tracker.add(dir / "app", "w1");
    ASSERT_TRUE(first);
    // Values that differ from a new record's, so the checks after the move can tell a refreshed
    // record from a recreated one.
    tracker.repositories[0].mode = "automatic";
    tracker.repositories[0].server_id = "srv";

    auto again = tracker.add(dir / "app", "w1");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, first->id);
    EXPECT_EQ(tracker.repositories.size(), 1u);

    // A rename keeps the device and inode that file_id() reports while the path changes. The
    // record must take the new path and name but keep its id, mode and server id.
    fs::rename(dir / "app", dir / "renamed");
    auto moved = tracker.add(dir / "renamed", "w1");
    ASSERT_TRUE(moved);
    ASSERT_EQ(tracker.repositories.size(), 1u);
    EXPECT_EQ(moved->id, first->id);
    EXPECT_EQ(moved->path, fs::canonical(dir / "renamed").string());
    EXPECT_EQ(moved->name, "renamed");
    EXPECT_EQ(moved->mode, "automatic");
    EXPECT_EQ(moved->server_id, "srv");

    // Approval is per workspace: the same folder under "w2" gets a second record with its own id.
    auto other_workspace = tracker.add(dir / "renamed", "w2");
    ASSERT_TRUE(other_workspace);
    EXPECT_NE(other_workspace->id, first->id);
    EXPECT_EQ(tracker.repositories.size(), 2u);
}

TEST_F(Approval, LimitOf200StillAllowsReapproval) {
    committed_repository(dir / "known");
    committed_repository(dir / "new");
    ASSERT_TRUE(tracker.add(dir / "known", "w1"));
    // One real record and 199 fillers reach the limit without creating 199 more repositories on
    // disk.
    for (int i = 0; tracker.repositories.size() < 200; ++i)
        tracker.repositories.push_back(test::observed_repository("filler" + std::to_string(i)));

    auto refused = tracker.add(dir / "new", "w1");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Limit of 200 approved repository paths reached.");
    // Approving a known path updates its record instead of adding one, so it succeeds at the limit
    // and the count stays at 200.
    EXPECT_TRUE(tracker.add(dir / "known", "w1"));
    EXPECT_EQ(tracker.repositories.size(), 200u);
}

// The messages are the ones root() gives for the same kinds of folder, and a failed add() must not
// leave a partial record behind.
TEST_F(Approval, FailuresLeaveTheTrackerUnchanged) {
    fs::create_directories(dir / "plain");
    EXPECT_EQ(tracker.add(dir / "missing", "w1").error(), "Directory is unavailable");
    EXPECT_EQ(tracker.add(dir / "plain", "w1").error(), "Git metadata unavailable or exceeds the safe size limit.");
    EXPECT_TRUE(tracker.repositories.empty());
}

}  // namespace
}  // namespace kes::tracking
