// The Git context on real repositories in temporary folders.

#include <gtest/gtest.h>

#include "kes/git_context.h"
#include "repo_fixture.h"
#include "temp_dir.h"

namespace {

using kes::testing::sh;
using kes::testing::TempDir;

constexpr long first_time = 1714550400;  // 2024-05-01T08:00:00Z
// One message covers a history that cannot be read, a missing origin remote and a folder that is
// not there.
constexpr const char* git_failed = "Git metadata unavailable or exceeds the safe size limit.";

// Gives each test its own repository with a hosted origin remote and no commits. Tests add the
// commits they need, and some change or remove the remote.
class GitContextTest : public ::testing::Test {
protected:
    void SetUp() override {
        kes::testing::init_repository(repo_);
        sh(repo_, "git remote add origin git@example.com:team/app.git");
    }

    // Git prints the hash with a line break after it; the first 40 characters are the hash alone.
    [[nodiscard]] std::string head() const { return sh(repo_, "git rev-parse HEAD").substr(0, 40); }

    // Must stay above repo_, whose initializer uses it: members are initialized in the order they
    // are declared.
    TempDir dir_;
    std::filesystem::path repo_ = dir_ / "repo";
};

TEST_F(GitContextTest, ListsCommitsNewestFirstWithAndWithoutSubjects) {
    // Commit n is dated n seconds after first_time. Commit 3 is therefore at 08:00:03 UTC, shown
    // below as 10:00:03 with its +02:00 offset.
    kes::testing::add_commits(repo_, 3, first_time);
    // Git's own listing, one hash per line, serves as the reference for both the set of commits
    // and their order.
    auto refs = sh(repo_, "git rev-list HEAD");

    auto plain = kes::git_context(repo_, "2024-01-01", {});
    ASSERT_TRUE(plain) << plain.error();
    EXPECT_EQ(plain->identity, "example.com/team/app");
    ASSERT_EQ(plain->commits.size(), 3u);
    std::string listed;
    for (const auto& commit : plain->commits) {
        listed += commit.ref + "\n";
        EXPECT_FALSE(commit.subject);
        EXPECT_FALSE(commit.branch);
    }
    EXPECT_EQ(listed, refs);
    // Committer dates as Git prints them in strict ISO 8601, with the commit's own offset.
    EXPECT_EQ(plain->commits[0].occurred_at, "2024-05-01T10:00:03+02:00");
    EXPECT_EQ(plain->commits[2].occurred_at, "2024-05-01T10:00:01+02:00");

    auto with_subjects = kes::git_context(repo_, "2024-01-01", {.subjects = true});
    ASSERT_TRUE(with_subjects) << with_subjects.error();
    ASSERT_EQ(with_subjects->commits.size(), 3u);
    EXPECT_EQ(with_subjects->commits[0].subject, "commit 3");
    EXPECT_EQ(with_subjects->commits[2].subject, "commit 1");
    // Asking for subjects must not change which commits are listed.
    EXPECT_EQ(with_subjects->commits[0].ref, plain->commits[0].ref);
}

TEST_F(GitContextTest, KeepsTheNewestHundredCommits) {
    // Five more than the limit of 100, so commits 105 down to 6 stay and commits 1 to 5 fall away.
    kes::testing::add_commits(repo_, 105, first_time);
    auto context = kes::git_context(repo_, "1970-01-01", {.subjects = true});
    ASSERT_TRUE(context) << context.error();
    ASSERT_EQ(context->commits.size(), 100u);
    EXPECT_EQ(context->commits.front().ref, head());
    EXPECT_EQ(context->commits.front().subject, "commit 105");
    EXPECT_EQ(context->commits.back().subject, "commit 6");
}

TEST_F(GitContextTest, AnEmptyMessageGivesAnEmptySubject) {
    kes::testing::add_commits(repo_, 1, first_time);
    // Git refuses an empty message without --allow-empty-message. The subject was asked for and
    // exists, so it must come back as empty text and not as absent.
    sh(repo_, "git commit -q --allow-empty --allow-empty-message -m ''");
    auto context = kes::git_context(repo_, "1970-01-01", {.subjects = true});
    ASSERT_TRUE(context) << context.error();
    ASSERT_EQ(context->commits.size(), 2u);
    EXPECT_EQ(context->commits[0].subject, "");
    EXPECT_EQ(context->commits[1].subject, "commit 1");
}

TEST_F(GitContextTest, MarksTheBranchOnTheHeadCommitOnly) {
    kes::testing::add_commits(repo_, 3, first_time);
    auto on_branch = kes::git_context(repo_, "1970-01-01", {.branches = true});
    ASSERT_TRUE(on_branch) << on_branch.error();
    ASSERT_EQ(on_branch->commits.size(), 3u);
    EXPECT_EQ(on_branch->commits[0].branch, "main");
    EXPECT_FALSE(on_branch->commits[1].branch);
    EXPECT_FALSE(on_branch->commits[2].branch);

    // A detached head: the head commit carries an empty branch.
    sh(repo_, "git checkout -q --detach HEAD~1");
    // The checkout went back one commit, so the history now starts at commit 2 and has two
    // entries.
    auto detached = kes::git_context(repo_, "1970-01-01", {.branches = true});
    ASSERT_TRUE(detached) << detached.error();
    ASSERT_EQ(detached->commits.size(), 2u);
    EXPECT_EQ(detached->commits[0].ref, head());
    // Empty and not absent: this tells a detached head from a commit that is not the head.
    EXPECT_EQ(detached->commits[0].branch, "");
    EXPECT_FALSE(detached->commits[1].branch);
}

TEST_F(GitContextTest, ASinceAfterTheHeadListsNothing) {
    kes::testing::add_commits(repo_, 2, first_time);
    // The commits are from 2024, so the date filters out all of them. That is a success with an
    // empty list, and the identity is still filled in.
    auto context = kes::git_context(repo_, "2025-01-01", {.subjects = true, .branches = true});
    ASSERT_TRUE(context) << context.error();
    EXPECT_EQ(context->identity, "example.com/team/app");
    EXPECT_TRUE(context->commits.empty());
}

TEST_F(GitContextTest, ARepositoryWithoutCommitsHasNoReadableHistory) {
    // Unlike a date that filters everything out, a repository without any commit is an error,
    // since Git has no head to read a log from.
    auto context = kes::git_context(repo_, "1970-01-01", {.branches = true});
    ASSERT_FALSE(context);
    EXPECT_EQ(context.error(), git_failed);
}

TEST_F(GitContextTest, RefusesASinceThatIsNotTenDigitsOrDashes) {
    // Covers wrong separators, eight characters, eleven characters, empty text, a letter in the
    // last place and a trailing space.
    for (const char* since : {"2024/01/01", "20240101", "2024-01-011", "", "2024-01-0a", "2024-01-01 "}) {
        // A missing folder shows that no Git command ran before the refusal.
        auto context = kes::git_context(dir_ / "missing", since, {});
        ASSERT_FALSE(context) << since;
        // Had Git been run on the missing folder, the error would be git_failed instead.
        EXPECT_EQ(context.error(), "Use --since YYYY-MM-DD") << since;
    }
    kes::testing::add_commits(repo_, 1, first_time);
    // Ten dashes pass; what they mean is Git's business.
    auto dashes = kes::git_context(repo_, "----------", {});
    // Either result is accepted; the one thing ruled out is a refusal by the form check.
    if (!dashes) {
        EXPECT_NE(dashes.error(), "Use --since YYYY-MM-DD");
    }
}

TEST_F(GitContextTest, RemoteFailuresReachTheCaller) {
    kes::testing::add_commits(repo_, 1, first_time);
    // A path on this machine is a remote that Git reads without trouble, so the refusal comes from
    // the address and has its own message.
    sh(repo_, "git remote set-url origin /srv/repositories/app.git");
    auto local = kes::git_context(repo_, "1970-01-01", {});
    ASSERT_FALSE(local);
    EXPECT_EQ(local.error(), "Use a hosted repository remote; local paths are never uploaded.");

    // Without an origin the Git command itself fails, which gives the general message and not the
    // one about local paths.
    sh(repo_, "git remote remove origin");
    auto no_origin = kes::git_context(repo_, "1970-01-01", {});
    ASSERT_FALSE(no_origin);
    EXPECT_EQ(no_origin.error(), git_failed);

    auto not_a_repository = kes::git_context(dir_ / "missing", "1970-01-01", {});
    ASSERT_FALSE(not_a_repository);
    EXPECT_EQ(not_a_repository.error(), git_failed);
}

}  // namespace
