/*
 * Runs sampling against real Git repositories in temporary folders and checks which files affect
 * the fingerprint and when a sample is refused. The Sampling fixture commits one file, approves
 * the repository through Tracker::add and keeps the returned record, so each test can change the
 * disk and sample again. Most tests compare fingerprints before and after one change; one rebuilds
 * the hashed bytes by hand. The last test covers the whole path, from a poll through sampling to
 * an inferred session.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "git_fixtures.h"
#include "kes/tracking/discovery.h"
#include "kes/tracking/records.h"
#include "kes/tracking/sampling.h"
#include "kes/tracking/siphash.h"
#include "temp_dir.h"

namespace kes::tracking {
namespace {

namespace fs = std::filesystem;
using kes::testing::sh;
using kes::testing::TempDir;
using kes::testing::write_file;

constexpr std::string_view moved = "Repository moved or changed identity; select it again before observing.";

TEST(SipHash, MatchesTheReferenceVectors) {
    // The reference vectors are for SipHash-2-4 with key 00..0f; the 1-3 variant shares every step.
    std::string message;
    for (int i = 0; i < 15; ++i) message += static_cast<char>(i);
    // These are the key bytes 00 to 0f read as two little-endian words, so byte 00 is the lowest
    // byte of k0.
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    SipHasher<2, 4> empty(k0, k1);
    EXPECT_EQ(empty.finish(), 0x726fdb47dd0e0e31ULL);
    SipHasher<2, 4> whole(k0, k1);
    whole.write(message);
    EXPECT_EQ(whole.finish(), 0xa129ca6149be45e5ULL);
    SipHasher<2, 4> pieces(k0, k1);
    // Writing one byte at a time must give the same hash as one write, so callers may split their
    // input anywhere.
    for (char c : message) pieces.write(std::string_view(&c, 1));
    EXPECT_EQ(pieces.finish(), whole.finish());
}

class Sampling : public ::testing::Test {
protected:
    void SetUp() override {
        test::committed_repository(dir / "repo");
        // The canonical path matters because a sample through a link is refused, and the temporary
        // folder itself may be reached through one.
        top = fs::canonical(dir / "repo");
        repository = approve(top);
    }

    static Repository approve(const fs::path& path) {
        Tracker tracker;
        auto added = tracker.add(path, "w1");
        // GoogleTest evaluates the streamed part only when the check fails, so error() is not
        // called on a result that holds a value.
        EXPECT_TRUE(added) << added.error();
        return added.value_or(Repository{});
    }

    std::uint64_t fingerprint() {
        auto taken = sample(repository);
        EXPECT_TRUE(taken) << taken.error();
        // A failed sample has already marked the test as failed; 0 only lets the helper return.
        return taken ? taken->fingerprint : 0;
    }

    // A new modification time without touching the content.
    void touch(const fs::path& file, long seconds) {
        // The first entry is the access time and the second the modification time, whose 123
        // nanoseconds show that fractions of a second are hashed too.
        struct timespec times[2] = {{seconds, 0}, {seconds, 123}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    }

    TempDir dir;
    fs::path top;
    Repository repository;
};

TEST_F(Sampling, FingerprintIsTheHashOfPathSizeAndTime) {
    touch(top / "README.md", 1'700'000'000);
    std::string stream = "README.md\xFF";
    // Appends the low n bytes of v, lowest first: le(6, 8) adds 06 and seven zero bytes.
    auto le = [&](std::uint64_t v, int n) {
        for (int i = 0; i < n; ++i) stream += static_cast<char>(v >> (8 * i));
    };
    // The file holds "hello" and a newline, six bytes.
    le(6, 8);
    le(1, 8);
    le(1'700'000'000, 8);
    le(123, 4);
    SipHasher13 expected;
    expected.write(stream);

    auto taken = sample(repository);
    ASSERT_TRUE(taken) << taken.error();
    EXPECT_EQ(taken->fingerprint, expected.finish());
    EXPECT_EQ(taken->branch, "main");
    // Taking 40 characters drops the newline that Git prints after the commit id.
    EXPECT_EQ(taken->head, sh(top, "git rev-parse HEAD").substr(0, 40));
}

TEST_F(Sampling, TouchingChangesTheFingerprintReadingDoesNot) {
    const auto before = fingerprint();
    std::ifstream(top / "README.md").get();
    EXPECT_EQ(fingerprint(), before);
    // The content and size stay the same, so only the modification time can change the result.
    touch(top / "README.md", 1'600'000'000);
    EXPECT_NE(fingerprint(), before);
}

TEST_F(Sampling, IgnoredAndExcludedFilesDoNotCount) {
    write_file(top / ".gitignore", "*.tmp\n");
    write_file(top / "build" / "out.o", "1");
    write_file(top / "web" / "node_modules" / "x.js", "1");
    write_file(top / "debug.log", "1");
    write_file(top / "Cargo.lock", "1");
    // All these files are committed, so ignore rules no longer hide them from Git. If they still
    // do not count, sampling itself must leave them out.
    sh(top, "git add -A && git add -f build/out.o web/node_modules/x.js && git commit -q -m more");
    const auto before = fingerprint();

    write_file(top / "scratch.tmp", "excluded by the ignore rules");
    // The new content has a different length, so a file that counted would show up even if its
    // time stayed the same.
    for (auto rel : {"build/out.o", "web/node_modules/x.js", "debug.log", "Cargo.lock"})
        write_file(top / rel, "changed content, longer");
    write_file(top / "dist" / "new.js", "untracked under dist");
    EXPECT_EQ(fingerprint(), before);

    write_file(top / "notes.txt", "untracked and not excluded");
    EXPECT_NE(fingerprint(), before);
}

TEST_F(Sampling, DeletedTrackedFileCounts) {
    const auto before = fingerprint();
    // Git still lists the file from its index, so its absence has to show in the fingerprint.
    fs::remove(top / "README.md");
    EXPECT_NE(fingerprint(), before);
}

TEST_F(Sampling, LinksNeverReachOutsideTheRepository) {
    write_file(dir / "outside" / "secret.txt", "x");
    write_file(top / "inner" / "real" / "file.txt", "x");
    write_file(top / "via" / "file.txt", "x");
    write_file(top / "outdir" / "file.txt", "x");
    fs::create_symlink(dir / "outside" / "secret.txt", top / "link-out");
    sh(top, "git add -A && git commit -q -m links");
    // Replace committed folders by links: Git still lists their files, and the
    // lookup has to go through the link.
    fs::remove_all(top / "via");
    fs::create_symlink(top / "inner" / "real", top / "via");
    fs::remove_all(top / "outdir");
    fs::create_symlink(dir / "outside", top / "outdir");
    // outdir/file.txt now leads to a file that exists, so only its place outside the repository
    // can keep it out.
    write_file(dir / "outside" / "file.txt", "x");
    const auto before = fingerprint();

    write_file(dir / "outside" / "secret.txt", "changed outside, longer");
    write_file(dir / "outside" / "file.txt", "changed outside, longer");
    EXPECT_EQ(fingerprint(), before);

    // A folder link that stays inside the repository still counts through the link.
    write_file(top / "inner" / "real" / "file.txt", "changed inside, longer");
    EXPECT_NE(fingerprint(), before);
}

TEST_F(Sampling, AtMost20000Files) {
    fs::create_directories(top / "gen");
    // 20,000 listed files in all: README.md plus these.
    for (int i = 0; i < 19'999; ++i) {
        // Spreads the files over 40 folders of at most 500: file 499 goes to folder 0, file 500 to
        // folder 1 and file 19,998 to folder 39.
        fs::path folder = top / "gen" / std::to_string(i / 500);
        if (i % 500 == 0) fs::create_directories(folder);
        std::ofstream(folder / ("f" + std::to_string(i) + ".txt")).put('x');
    }
    EXPECT_TRUE(sample(repository));
    // This makes 20,001 files, one over the limit.
    write_file(top / "one-more.txt", "x");
    auto refused = sample(repository);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Repository exceeds the 20,000-file observation limit.");
}

TEST_F(Sampling, RenamedOrRecreatedRepositoryFailsTheIdentityCheck) {
    fs::rename(top, dir / "elsewhere");
    EXPECT_EQ(sample(repository).error(), moved);

    // The renamed folder still exists, so the new one cannot have the same file id, although path
    // and content match.
    fs::create_directories(top);  // same path, another folder
    test::committed_repository(top);
    EXPECT_EQ(sample(repository).error(), moved);

    Repository through_link = repository;
    // With the new id the sample succeeds, which shows that the id alone caused the refusal above.
    through_link.file_id = file_id(top);
    EXPECT_TRUE(sample(through_link));
    fs::create_symlink(top, dir / "alias");
    // The link leads to the same folder with the right id, yet the stored path must not itself be
    // a link.
    through_link.path = (dir / "alias").string();
    EXPECT_EQ(sample(through_link).error(), moved);
}

TEST(SamplingState, NoCommitsAndDetachedHead) {
    TempDir dir;
    test::init_repository(dir / "fresh");
    write_file(dir / "fresh" / "a.txt", "x");
    Tracker tracker;
    auto fresh = tracker.add(dir / "fresh", "w1");
    ASSERT_TRUE(fresh) << fresh.error();
    auto taken = sample(*fresh);
    ASSERT_TRUE(taken) << taken.error();
    // A repository without commits gives an empty head, not an error, and still has its branch
    // name.
    EXPECT_EQ(taken->head, "");
    EXPECT_EQ(taken->branch, "main");

    test::committed_repository(dir / "detached");
    sh(dir / "detached", "git checkout -q --detach");
    auto detached = tracker.add(dir / "detached", "w1");
    ASSERT_TRUE(detached);
    EXPECT_EQ(sample(*detached)->branch, "HEAD");

    fs::create_directories(dir / "plain");
    Repository plain = *detached;
    plain.path = fs::canonical(dir / "plain").string();
    // The id must match the plain folder, or the identity check would fail first and hide the Git
    // error.
    plain.file_id = file_id(plain.path);
    EXPECT_EQ(sample(plain).error(), "Git metadata unavailable or exceeds the safe size limit.");
}

}  // namespace
}  // namespace kes::tracking

namespace kes::tracking {
namespace {

TEST(Poll, SamplesOnlyDueRepositoriesAndInfers) {
    kes::testing::TempDir dir;
    Tracker tracker;
    // Only "due" meets all conditions. The others each differ in one: mode, workspace, a missing
    // server id, or a folder that has moved.
    for (auto name : {"due", "manual", "other", "unlinked", "gone"}) {
        test::committed_repository(dir / name);
        // The string_view makes this compare text; two plain char pointers would compare
        // addresses.
        ASSERT_TRUE(tracker.add(dir / name, std::string_view(name) == "other" ? "w2" : "w1"));
    }
    for (auto& repository : tracker.repositories) {
        repository.mode = repository.name == "manual" ? "manual" : "assisted";
        if (repository.name != "unlinked") repository.server_id = "srv-" + repository.name;
    }
    std::filesystem::rename(dir / "gone", dir / "moved");

    tracker.poll("w1", 1000);
    auto by_name = [&](std::string_view name) -> Repository& {
        for (auto& repository : tracker.repositories)
            if (repository.name == name) return repository;
        throw std::logic_error("no such repository");
    };
    EXPECT_TRUE(by_name("due").baseline);
    for (auto name : {"manual", "other", "unlinked"}) EXPECT_FALSE(by_name(name).baseline) << name;
    // "gone" is due as well, so it is sampled and its failure is stored, whereas skipped
    // repositories are left alone.
    EXPECT_EQ(by_name("gone").error, "Repository moved or changed identity; select it again before observing.");

    kes::testing::write_file(dir / "due" / "new.txt", "x");
    // Thirty seconds after the first poll is no gap, so the new file is compared with the baseline
    // and opens the session.
    tracker.poll("w1", 1030);
    ASSERT_EQ(tracker.sessions.size(), 1u);
    EXPECT_EQ(tracker.sessions[0].repository_id, by_name("due").id);
    EXPECT_EQ(tracker.sessions[0].evidence.back().kind, "file_activity");
    EXPECT_EQ(by_name("due").last_activity, 1030u);
}

}  // namespace
}  // namespace kes::tracking
