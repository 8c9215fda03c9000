// Parsing the log output of the Git context and its JSON form.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kes/git_context.h"

namespace {

using kes::Commit;

// Forty digits, the length of a full SHA-1 commit hash.
constexpr const char* head = "1111111111111111111111111111111111111111";

TEST(CommitLog, SplitsLinesAndFields) {
    // The literals are split after each \x1f because a hex escape takes in every hex digit that
    // follows. Written as one literal, "\x1f2024" would be read as a single escape that is too
    // large.
    std::string log = std::string(head) + "\x1f" "2024-05-01T10:00:00+02:00\x1f" "Fix the parser\n"
                      "2222\x1f" "2024-04-30T09:00:00Z\x1f\n"    // empty subject
                      "no separator here\n"                       // fewer than two fields: skipped
                      "\n"
                      "3333\x1f" "2024-04-29T08:00:00-05:00\x1f" "a\x1f" "extra\n"  // further fields ignored
                      "4444\x1f" "2024-04-28T08:00:00Z";          // no final line break
    auto with_subjects = kes::parse_commit_log(log, true, std::nullopt, head);
    // An empty third field gives an empty subject (2222), while a missing one gives no subject at
    // all (4444).
    const std::vector<Commit> expected = {
        {head, "2024-05-01T10:00:00+02:00", "Fix the parser", std::nullopt},
        {"2222", "2024-04-30T09:00:00Z", "", std::nullopt},
        {"3333", "2024-04-29T08:00:00-05:00", "a", std::nullopt},
        {"4444", "2024-04-28T08:00:00Z", std::nullopt, std::nullopt},
    };
    EXPECT_EQ(with_subjects, expected);

    // The flag decides here: subjects are dropped even where the line has one.
    for (const auto& commit : kes::parse_commit_log(log, false, std::nullopt, head))
        EXPECT_FALSE(commit.subject) << commit.ref;
    EXPECT_TRUE(kes::parse_commit_log("", true, std::nullopt, head).empty());
}

TEST(CommitLog, CutsSubjectsToTwoHundredFiftyCharacters) {
    std::string long_subject;
    // 260 characters make 520 bytes. The cut at 250 characters must leave 500 bytes, so counting
    // bytes instead would fail this test.
    for (int i = 0; i < 260; ++i) long_subject += "\xC3\xA9";  // two bytes, one character
    auto commits = kes::parse_commit_log("a\x1f" "d\x1f" + long_subject + "\n", true, std::nullopt, "");
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(*commits[0].subject, long_subject.substr(0, 500));
}

TEST(CommitLog, PutsTheBranchOnTheHeadCommitOnly) {
    // The head stands second in the log, so the branch has to be placed by comparing hashes and
    // not by taking the first line.
    std::string log = "aaaa\x1f" "d1\n" + std::string(head) + "\x1f" "d2\n";
    // The head is passed with a line break at its end, as Git prints it, and must still match.
    auto commits = kes::parse_commit_log(log, false, std::string("main"), std::string(head) + "\n");
    ASSERT_EQ(commits.size(), 2u);
    EXPECT_FALSE(commits[0].branch);
    EXPECT_EQ(commits[1].branch, "main");

    // Without branches asked for, or with the head not listed, no commit has one.
    for (const auto& commit : kes::parse_commit_log(log, false, std::nullopt, head)) EXPECT_FALSE(commit.branch);
    for (const auto& commit : kes::parse_commit_log(log, false, std::string("main"), "ffff")) EXPECT_FALSE(commit.branch);
}

TEST(GitContextJson, KeepsKeyOrderAndLeavesOutAbsentMembers) {
    kes::GitContext context{"github.com/team/app",
                            {{"aaaa", "2024-05-01T10:00:00+02:00", "Subject", "main"},
                             {"bbbb", "2024-04-30T09:00:00Z", std::nullopt, std::nullopt}}};
    // Compares the text and not parsed JSON, because the order of keys is part of what is tested.
    // An absent subject or branch leaves out its key instead of writing null.
    EXPECT_EQ(kes::to_json(context).dump(),
              R"({"identity":"github.com/team/app","commits":[)"
              R"({"ref":"aaaa","occurredAt":"2024-05-01T10:00:00+02:00","subject":"Subject","branch":"main"},)"
              R"({"ref":"bbbb","occurredAt":"2024-04-30T09:00:00Z"}]})");
}

}  // namespace
