#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "git_fixtures.h"
#include "kes/tracking/change_hint.h"
#include "kes/tracking/json.h"
#include "kes/tracking/records.h"
#include "temp_dir.h"

namespace kes::tracking {
namespace {

namespace fs = std::filesystem;
using kes::testing::sh;
using kes::testing::TempDir;
using kes::testing::write_file;

// Counts the answers that let the tracker keep a previous sample, which shows
// that the hint really spared work where the replay expects it to.
class CountingHint final : public ChangeHint {
public:
    explicit CountingHint(std::unique_ptr<ChangeHint> inner) : inner_(std::move(inner)) {}
    bool may_have_changed(const Repository& repository) override {
        bool changed = inner_->may_have_changed(repository);
        if (!changed) ++kept;
        return changed;
    }
    void forget(std::string_view repository_id) override { inner_->forget(repository_id); }

    int kept = 0;

private:
    std::unique_ptr<ChangeHint> inner_;
};

void append(const fs::path& file, std::string_view text) {
    std::ofstream(file, std::ios::app | std::ios::binary) << text;
}

std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Two trackers over the same real repositories: one keeps samples where the
// platform's hint vouches for them, one samples everything in full, as without
// a hint. After every observation both must hold the same samples, sessions,
// evidence and store bytes.
class Replay : public ::testing::Test {
protected:
    void SetUp() override {
        test::committed_repository(code / "app");
        write_file(code / "app" / "src" / "main.c", "int main;\n");
        sh(code / "app", "git add -A && git commit -q -m src");
        // A linked worktree: its HEAD lives apart from the refs it shares with "app".
        sh(code / "app", "git worktree add -q -b side ../side");
        for (auto name : {"app", "side"}) {
            auto added = plain.add(code / name, "w");
            ASSERT_TRUE(added) << added.error();
        }
        for (auto& repository : plain.repositories) {
            repository.mode = "automatic";
            repository.server_id = "server-" + repository.name;
        }
        hinted = plain;
    }

    // One observation of both trackers at the same time, then the comparison.
    void observe(Time step = 30) {
        t += step;
        hinted.poll("w", t, hint);
        plain.poll("w", t);
        for (std::size_t i = 0; i < plain.repositories.size(); ++i)
            ASSERT_EQ(hinted.repositories[i].baseline, plain.repositories[i].baseline) << "at " << t;
        ASSERT_EQ(store_bytes(hinted, "hinted"), store_bytes(plain, "plain")) << "at " << t;
    }

    // Observes an idle step and checks that every repository kept its sample.
    void observe_idle() {
        const int before = hint.kept;
        observe();
        EXPECT_EQ(hint.kept - before, 2) << "at " << t;
    }

    // Session ids are drawn at random; everything else must match byte for byte.
    std::string store_bytes(Tracker tracker, std::string_view name) {
        for (std::size_t i = 0; i < tracker.sessions.size(); ++i) tracker.sessions[i].id = "session-" + std::to_string(i);
        const auto store = dir / "stores" / (std::string(name) + ".json");
        EXPECT_TRUE(tracker.save(store));
        return read_file(store);
    }

    TempDir dir;
    const fs::path code = dir / "code";
    Tracker plain;
    Tracker hinted;
    CountingHint hint{platform_change_hint()};
    Time t = 1'700'000'000;
};

TEST_F(Replay, TheHintChangesNoSampleSessionOrStoreByte) {
    const fs::path app = code / "app";
    const fs::path side = code / "side";
    observe();  // baselines
    observe_idle();

    append(app / "src" / "main.c", "int x;\n");  // an edit
    observe();
    append(app / "src" / "main.c", "int y;\n");  // and another: 30 seconds inferred
    observe();
    observe_idle();

    write_file(app / "src" / "deep" / "er" / "new.c", "1");  // folders created after the watches
    observe();
    append(app / "src" / "deep" / "er" / "new.c", "2");  // seen inside the new folders
    observe();

    write_file(app / "node_modules" / "dep" / "index.js", "x");  // never observed
    write_file(app / "build" / "out.o", "x");
    write_file(app / "debug.log", "x");
    observe();
    append(app / "node_modules" / "dep" / "index.js", "y");
    observe_idle();

    sh(app, "git add -A && git commit -q -m work");  // a commit: index and refs
    observe();
    sh(app, "git checkout -q -b feature");  // a branch switch: HEAD only
    observe();
    write_file(app / "feature.c", "f");
    sh(app, "git add -A && git commit -q -m feature && git checkout -q main");  // files leave with the branch
    observe();

    sh(app, "mv src/deep src/moved");  // a folder moved within the tree
    observe();
    append(app / "src" / "moved" / "er" / "new.c", "3");
    observe();
    fs::remove(app / "README.md");  // a deletion
    observe();
    sh(app, "touch -d '2001-02-03 04:05:06' src/main.c");  // only the modification time
    observe();

    write_file(app / "notes.txt", "untracked");
    observe();
    write_file(app / ".gitignore", "notes.txt\n");  // ignore rules in the tree
    observe();
    append(app / ".git" / "info" / "exclude", "src/moved/\n");  // and in the Git folder
    observe();
    observe_idle();

    sh(side, "git commit -q --allow-empty -m side");  // the worktree's own branch moves
    observe();
    append(side / "src" / "main.c", "side\n");
    append(app / "src" / "main.c", "app\n");  // two repositories at once
    observe();
    observe_idle();

    observe(200);  // an observation gap drops every baseline
    append(app / "src" / "main.c", "after the gap\n");
    observe();
    hinted.reset_baselines();  // as after a configuration change
    plain.reset_baselines();
    observe();
    observe_idle();

    fs::rename(code, dir / "elsewhere");  // above the repositories: no event inside them
    observe();
    EXPECT_TRUE(plain.repositories[0].error);
    EXPECT_FALSE(plain.sessions.empty());
}

TEST(ChangeHint, RepositoriesNoLongerDueAreForgotten) {
    TempDir dir;
    test::committed_repository(dir / "app");
    Tracker tracker;
    ASSERT_TRUE(tracker.add(dir / "app", "w"));
    auto& repository = tracker.repositories[0];
    repository.mode = "automatic";
    repository.server_id = "server";
    CountingHint hint(platform_change_hint());

    tracker.poll("w", 100, hint);
    tracker.poll("w", 130, hint);
    ASSERT_EQ(hint.kept, 1);
    tracker.poll("other", 160, hint);  // not due: its watches go
    tracker.poll("w", 190, hint);      // so the first question after is "changed"
    EXPECT_EQ(hint.kept, 1);
    tracker.poll("w", 220, hint);
    EXPECT_EQ(hint.kept, 2);
}

class Hint : public ::testing::Test {
protected:
    void SetUp() override {
        test::committed_repository(dir / "a");
        test::committed_repository(dir / "b");
        a = named("a");
        b = named("b");
    }

    Repository named(std::string_view name) {
        Repository repository;
        repository.id = std::string(name);
        repository.path = fs::canonical(dir / name).string();
        return repository;
    }

    TempDir dir;
    Repository a;
    Repository b;
};

TEST_F(Hint, AnswersChangedUntilWatchedThenOnlyAfterEvents) {
    auto hint = platform_change_hint();
    EXPECT_TRUE(hint->may_have_changed(a));
    EXPECT_FALSE(hint->may_have_changed(a));
    append(dir / "a" / "README.md", "more");
    EXPECT_TRUE(hint->may_have_changed(a));
    EXPECT_FALSE(hint->may_have_changed(a));

    Repository moved = a;  // re-approved at a new path
    fs::rename(dir / "a", dir / "a2");
    moved.path = fs::canonical(dir / "a2").string();
    EXPECT_TRUE(hint->may_have_changed(moved));
    EXPECT_FALSE(hint->may_have_changed(moved));

    hint->forget(a.id);
    EXPECT_TRUE(hint->may_have_changed(moved));
}

TEST_F(Hint, EveryDoubtAnswersChanged) {
    write_file(dir / "a" / "one" / "two" / "file", "x");
    struct Case {
        std::string name;
        ChangeHintLimits limits;
        fs::path path;
    };
    fs::create_directories(dir / "plain");
    const Case cases[] = {
        {"more folders than the limit", {.folders = 4}, dir / "a"},  // a, one, two, .git, its refs…
        {"not a Git repository", {}, dir / "plain"},
        {"missing folder", {}, dir / "gone"},
    };
    for (const auto& c : cases) {
        auto hint = platform_change_hint(c.limits);
        Repository repository = a;
        repository.path = c.path.string();
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(hint->may_have_changed(repository)) << c.name;
    }
}

TEST_F(Hint, AnOverflowingQueueLeavesEveryRepositoryInDoubt) {
    std::ifstream limit_file("/proc/sys/fs/inotify/max_queued_events");
    long queue_limit = 0;
    if (!(limit_file >> queue_limit) || queue_limit <= 0 || queue_limit > 1'000'000)
        GTEST_SKIP() << "the event queue limit is unknown";

    auto hint = platform_change_hint();
    (void)hint->may_have_changed(a);
    (void)hint->may_have_changed(b);
    ASSERT_FALSE(hint->may_have_changed(b));

    // Alternating writes to two files are never merged into one event, so the
    // queue overflows: nothing happened in "b", but the hint cannot know.
    int first = ::open((dir / "a" / "x").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    int second = ::open((dir / "a" / "y").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    for (long i = 0; i <= queue_limit / 2 + 1; ++i) {
        ASSERT_EQ(::write(first, "x", 1), 1);
        ASSERT_EQ(::write(second, "y", 1), 1);
    }
    ::close(first);
    ::close(second);

    EXPECT_TRUE(hint->may_have_changed(b));
    EXPECT_TRUE(hint->may_have_changed(a));
    EXPECT_FALSE(hint->may_have_changed(b));  // watching again, and quiet
}

}  // namespace
}  // namespace kes::tracking
