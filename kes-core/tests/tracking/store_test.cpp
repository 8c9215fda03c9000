/*
 * Checks how a Tracker is turned into JSON and back, and how it is kept on disk. The StoreJson
 * tests work on strings alone, through append_json and tracker_from_json, while the Store tests
 * that touch the disk go through save and load in a TempDir of their own. rich_tracker supplies
 * shared data with optional, escaped and unknown values, and read_file fetches raw bytes so that
 * files can be compared and not just the trackers parsed from them. The last test checks the JSON
 * view of a single workspace.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "fixtures.h"
#include "kes/tracking/folder_flush.h"
#include "kes/tracking/json.h"
#include "kes/tracking/records.h"
#include "kes/tracking/vocabulary.h"
#include "temp_dir.h"

namespace kes::tracking {
namespace {

namespace fs = std::filesystem;
using kes::testing::TempDir;
using kes::testing::write_file;

constexpr std::string_view invalid = "Local activity is invalid; restore its backup before tracking";

// Binary mode keeps the bytes as they are for exact comparison. A file that cannot be opened reads
// as an empty string, just like an empty file.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// A tracker touching every field, including texts that need escaping.
Tracker rich_tracker() {
    Tracker tracker;
    auto linked = test::observed_repository("r1");
    linked.remote = "github.com/team/app";
    linked.default_branch = "main";
    linked.last_activity = 1'700'000'000;
    linked.error = "Git is not installed";
    // Mixes two-byte UTF-8, quotes, a backslash, a tab and a control character, so the writer's
    // escaping and the reader's unescaping both have to work for the name to survive.
    linked.name = "caf\xC3\xA9 \"quoted\" \\ tab\t\x01";
    auto manual = test::observed_repository("r2", "w2");
    // Leaves one repository without a server id, so the round trip also covers a null.
    manual.server_id.reset();
    manual.mode = std::string(mode::manual);
    tracker.repositories = {linked, manual};

    auto done = test::session("s1", "r1", state::completed, 100, 400);
    done.inferred_seconds = 270;
    done.event(400, kind::completed, reason::finished_for_review);
    auto odd = test::session("s2", "r2", "under-review", 500, 560);  // a state this build does not know
    // The kind is spelled out instead of taken from the kind constants, and the detail is a single
    // four-byte UTF-8 character.
    odd.event(530, "future_kind", "\xF0\x9F\x98\x80");
    tracker.sessions = {done, odd};
    // All three values differ from the defaults 600, 300 and 300, so a load that fell back to the
    // defaults would be noticed.
    tracker.settings = {900, 120, 0};
    tracker.workspaces = {"/home/dev/code", "/home/dev/other"};
    return tracker;
}

TEST(StoreJson, WritesCompactFixedKeyOrderWithNulls) {
    Tracker tracker;
    auto repository = test::observed_repository("r");
    repository.server_id.reset();
    repository.baseline = test::sample(1);  // never written
    tracker.repositories = {repository};
    auto session = test::session("s", "r", state::completed, 5, 6);
    tracker.sessions = {session};
    tracker.last_observation = 9;  // never written
    std::string out;
    ASSERT_TRUE(append_json(out, tracker));
    // The whole string is compared, so a moved key, an added space or a null left out fails the
    // test. Empty optionals appear as null instead of being dropped, and an empty workspace list
    // is written as [].
    EXPECT_EQ(out,
              R"({"repositories":[{"id":"r","workspaceId":"w1","serverId":null,"identity":"local/r","name":"app",)"
              R"("path":"/home/dev/code/r","remote":null,"branch":"main","defaultBranch":null,"mode":"automatic",)"
              R"("lastActivity":null,"error":null,"fileId":"1:r"}],"sessions":[{"id":"s","repositoryId":"r",)"
              R"("branch":"main","startedAt":5,"endedAt":6,"inferredSeconds":0,"evidence":[{"at":5,"kind":"started",)"
              R"("detail":"Metadata activity detected"}],"state":"completed"}],)"
              R"("settings":{"idleSeconds":600,"mergeSeconds":300,"minimumSeconds":300},"workspaces":[]})");
}

// Whitespace, key order, unknown keys and absent optional keys are tolerated. The settings numbers
// must be plain unsigned integers: 18446744073709551615, which is 2^64 - 1, is read, while one
// more is refused, as are 1.0, 1e3, -1, 0600 and a quoted "600".
TEST(StoreJson, ReadsTolerantlyButNumbersStrictly) {
    const std::string repository =
        R"({"id":"r","workspaceId":"w","identity":"local/r","name":"n","path":"/p","branch":"main","mode":"manual","fileId":"1:2"})";
    // The idle value is pasted in as raw text, so a row can supply malformed numbers, a string or
    // null in a document that is otherwise valid.
    auto store = [&](std::string idle, std::string repo) {
        return "{\"repositories\":[" + repo + "],\"sessions\":[],\"settings\":{\"idleSeconds\":" + idle +
               ",\"mergeSeconds\":300,\"minimumSeconds\":300}}";
    };
    struct Case { std::string text; bool valid; };
    // Besides bad numbers, the refused rows cover a required key that is missing or null, text
    // after the closing brace, a null workspace list, a cut UTF-8 sequence, a surrogate without
    // its partner, 300 open brackets and a top level that is not an object.
    const Case cases[] = {
        {store("600", repository), true},
        {" \n\t{ \"sessions\" : [ ] , \"repositories\" : [ ] ,\r\n \"settings\" : {\"minimumSeconds\":0,"
         "\"idleSeconds\":60,\"mergeSeconds\":30,\"extra\":[1.5,-2,{\"x\":null},true]}, \"future\": {} } ",
         true},
        {store("18446744073709551615", repository), true},
        {store("0", repository), true},
        {store("1.0", repository), false},
        {store("-1", repository), false},
        {store("1e3", repository), false},
        {store("18446744073709551616", repository), false},
        {store("0600", repository), false},
        {store("\"600\"", repository), false},
        {store("null", repository), false},
        {store("600", R"({"id":"r","workspaceId":"w","identity":"local/r","name":"n","path":"/p","branch":"main","mode":"manual"})"), false},
        {store("600", R"({"id":null,"workspaceId":"w","identity":"local/r","name":"n","path":"/p","branch":"main","mode":"manual","fileId":"1:2"})"), false},
        {store("600", repository) + " x", false},
        {store("600", repository) + "{}", false},
        {R"({"repositories":[],"sessions":[]})", false},
        {R"({"repositories":[],"sessions":[],"settings":{"idleSeconds":1,"mergeSeconds":2,"minimumSeconds":3},"workspaces":null})", false},
        {R"({"repositories":[],"sessions":[{"id":"s"}],"settings":{"idleSeconds":1,"mergeSeconds":2,"minimumSeconds":3}})", false},
        {"{\"repositories\":[],\"sessions\":[],\"settings\":{\"idleSeconds\":1,\"mergeSeconds\":2,\"minimumSeconds\":3},\"workspaces\":[\"bad \xC3\"]}", false},
        {"{\"repositories\":[],\"sessions\":[],\"settings\":{\"idleSeconds\":1,\"mergeSeconds\":2,\"minimumSeconds\":3},\"workspaces\":[\"\\ud800\"]}", false},
        {std::string(300, '[') , false},
        {"", false},
        {"[]", false},
    };
    for (const auto& c : cases) {
        auto tracker = tracker_from_json(c.text);
        EXPECT_EQ(tracker.has_value(), c.valid) << c.text;
        // The error is read only when there is one. A row that parsed by mistake has already
        // failed the line above and holds no error to compare.
        if (!c.valid && !tracker) {
            EXPECT_EQ(tracker.error(), invalid);
        }
    }
}

TEST(StoreJson, MissingOptionalKeysReadAsNullOrEmpty) {
    auto tracker = tracker_from_json(
        R"({"repositories":[{"id":"r","workspaceId":"w","identity":"local/r","name":"n","path":"/p","branch":"main",)"
        R"("mode":"manual","fileId":"1:2"}],"sessions":[],"settings":{"idleSeconds":600,"mergeSeconds":300,"minimumSeconds":300}})");
    ASSERT_TRUE(tracker) << tracker.error();
    const auto& r = tracker->repositories.at(0);
    EXPECT_FALSE(r.server_id);
    EXPECT_FALSE(r.remote);
    EXPECT_FALSE(r.default_branch);
    EXPECT_FALSE(r.last_activity);
    EXPECT_FALSE(r.error);
    EXPECT_TRUE(tracker->workspaces.empty());
    auto escaped = tracker_from_json(
        R"({"repositories":[],"sessions":[],"settings":{"idleSeconds":1,"mergeSeconds":2,"minimumSeconds":3},)"
        R"("workspaces":["\u0041\/\n\ud83d\ude00\u00e9"]})");
    ASSERT_TRUE(escaped);
    EXPECT_EQ(escaped->workspaces.at(0), "A/\n\xF0\x9F\x98\x80\xC3\xA9");
}

// A store that does not exist yet is no error: load returns an empty tracker with the default
// settings. It must not create the folder either, which is left to save.
TEST(Store, StartsEmptyAndCreatesNothingUntilTheFirstSave) {
    TempDir dir;
    const auto store = dir / "data" / "development-activity-v1.json";
    auto tracker = Tracker::load(store);
    ASSERT_TRUE(tracker);
    EXPECT_EQ(*tracker, Tracker{});
    EXPECT_EQ(tracker->settings, (Settings{600, 300, 300}));
    EXPECT_FALSE(fs::exists(dir / "data"));

    ASSERT_TRUE(tracker->save(store));  // creates the missing folder
    EXPECT_TRUE(fs::exists(store));
    // The save goes through a neighbouring file whose extension is .tmp, and that name must be
    // gone once the save has succeeded.
    EXPECT_FALSE(fs::exists(dir / "data" / "development-activity-v1.tmp"));
    struct stat info {};
    ASSERT_EQ(::stat(store.c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions, which must be read and write
    // for the owner and nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Equality can hold here because rich_tracker has no active or paused session, which load would
// close. The bytes are compared as well, so saving what was loaded must not reorder or reformat
// anything.
TEST(Store, RoundTripsAndRewritesIdenticalBytes) {
    TempDir dir;
    const auto store = dir / "development-activity-v1.json";
    const Tracker original = rich_tracker();
    ASSERT_TRUE(original.save(store));
    const std::string first = read_file(store);
    auto loaded = Tracker::load(store);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, original);
    // A state this build does not know is kept word for word, neither refused nor closed.
    EXPECT_EQ(loaded->sessions[1].state, "under-review");
    ASSERT_TRUE(loaded->save(store));
    EXPECT_EQ(read_file(store), first);
    ASSERT_TRUE(loaded->save(store));
    EXPECT_EQ(read_file(store), first);
}

// Uses lstat, so a symbolic link yields its own inode and not its target's. Returns 0 when the
// file cannot be examined.
ino_t inode_of(const fs::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Whether a save replaced the file is told by its inode number: a new file moved over the name
// brings another number, while a skipped save keeps the old one.
TEST(Store, SavingTheSameBytesLeavesTheFileAlone) {
    TempDir dir;
    const auto store = dir / "development-activity-v1.json";
    Tracker tracker = rich_tracker();
    ASSERT_TRUE(tracker.save(store));
    const ino_t written = inode_of(store);
    tracker.last_observation = 1'700'000'000;  // in memory only: the bytes stay the same
    tracker.repositories[0].baseline = Sample{"main", "abc", 7};
    ASSERT_TRUE(tracker.save(store));
    EXPECT_EQ(inode_of(store), written);
    EXPECT_FALSE(fs::exists(dir / "development-activity-v1.tmp"));

    // Anything but the same owner-only file with the same bytes is replaced.
    struct Case { std::string name; std::function<void()> alter; };
    // Each row changes one thing that save has to notice. "same length" overwrites the last
    // character but one, so comparing sizes would not be enough.
    const Case cases[] = {
        {"other bytes", [&] { write_file(store, read_file(store) + " "); }},
        {"same length", [&] { auto text = read_file(store); text[text.size() - 2] = ' '; write_file(store, text); }},
        {"loose mode", [&] { fs::permissions(store, fs::perms::others_read, fs::perm_options::add); }},
        {"a link to the same bytes", [&] {
             // The copy is made before the store is removed, so the link leads to exactly the
             // bytes save would write. Only the kind of file differs.
             fs::copy_file(store, dir / "copy.json", fs::copy_options::overwrite_existing);
             fs::remove(store);
             fs::create_symlink(dir / "copy.json", store);
         }},
        {"tracker changed", [&] { tracker.settings.idle_seconds += 60; }},
    };
    for (const auto& c : cases) {
        // Puts a good file in place first, so that only this row's change can cause the
        // replacement checked below.
        ASSERT_TRUE(tracker.save(store));
        c.alter();
        // Taken after the change, because a change can itself bring a new inode, as the link row
        // does.
        const ino_t before = inode_of(store);
        ASSERT_TRUE(tracker.save(store)) << c.name;
        EXPECT_NE(inode_of(store), before) << c.name;
        // symlink_status does not follow links, so this fails if save wrote through the link
        // instead of replacing it.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(store))) << c.name;
        auto loaded = Tracker::load(store);
        ASSERT_TRUE(loaded) << c.name;
        // The last row raises the idle time from 900 to 960, and the loaded settings must show it.
        EXPECT_EQ(loaded->settings, tracker.settings) << c.name;
    }
}

TEST(Store, LoadingClosesOpenSessionsAsInterrupted) {
    TempDir dir;
    const auto store = dir / "store.json";
    Tracker tracker;
    tracker.repositories = {test::observed_repository("r")};
    // Filled up to 498 evidence entries in the loop below. Loading still completes this session
    // but adds no entry, so its count and last kind stay as they were.
    auto full = test::session("s4", "r", state::active, 1, 2);
    while (full.evidence.size() < 498) full.event(2, kind::file_activity, detail::file_activity);
    tracker.sessions = {test::session("s1", "r", state::active, 10, 40), test::session("s2", "r", state::paused, 50, 70),
                        test::session("s3", "r", state::completed, 80, 90), full};
    ASSERT_TRUE(tracker.save(store));

    auto loaded = Tracker::load(store);
    ASSERT_TRUE(loaded);
    // Only the kind and detail are used below; the time 0 is replaced by each session's own end.
    const Evidence interrupted{0, "interrupted", "Application restarted; offline gap excluded."};
    EXPECT_EQ(loaded->sessions[0].state, "completed");
    // The added entry is dated at the session's recorded end, 40, and not at the time of loading,
    // so the time the application was closed is not counted.
    EXPECT_EQ(loaded->sessions[0].evidence.back(), (Evidence{40, interrupted.kind, interrupted.detail}));
    EXPECT_EQ(loaded->sessions[1].state, "completed");
    EXPECT_EQ(loaded->sessions[1].evidence.back(), (Evidence{70, interrupted.kind, interrupted.detail}));
    EXPECT_EQ(loaded->sessions[2], tracker.sessions[2]);
    EXPECT_EQ(loaded->sessions[3].state, "completed");
    EXPECT_EQ(loaded->sessions[3].evidence.size(), 498u);
    EXPECT_EQ(loaded->sessions[3].evidence.back().kind, "file_activity");
    // last_observation is not part of the stored JSON, so it is unset after a load.
    EXPECT_FALSE(loaded->last_observation);
}

// A store that cannot be parsed is reported and left byte for byte as it was, since the message
// asks the user to restore a backup. An empty file counts as invalid, unlike a missing one.
TEST(Store, LoadFailuresLeaveTheFileUntouched) {
    TempDir dir;
    struct Case { std::string name; std::string content; };
    for (const Case& c : {Case{"garbage", "{not json"}, Case{"empty", ""}, Case{"negative",
          R"({"repositories":[],"sessions":[],"settings":{"idleSeconds":-1,"mergeSeconds":2,"minimumSeconds":3}})"}}) {
        const auto store = dir / (c.name + ".json");
        write_file(store, c.content);
        auto loaded = Tracker::load(store);
        ASSERT_FALSE(loaded) << c.name;
        EXPECT_EQ(loaded.error(), invalid);
        EXPECT_EQ(read_file(store), c.content);
    }
    // A folder under the store's name cannot be read as a file, which gives a different message
    // from content that was read but is invalid.
    fs::create_directories(dir / "folder.json");
    auto unreadable = Tracker::load(dir / "folder.json");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), "Local activity could not be read");
}

TEST(Store, AFolderFlushTheFileSystemCannotDoCountsAsDone) {
    struct Case { int error; bool unsupported; };
    // Errors saying that the operation is not available count as unsupported, while real failures
    // such as EIO or ENOSPC must still be reported. The value 0 is no error at all, so it is not
    // "unsupported" either. ENOTSUP and EOPNOTSUPP are both listed because POSIX lets them differ.
    const Case cases[] = {
        {EINVAL, true}, {ENOTSUP, true}, {EOPNOTSUPP, true}, {ENOSYS, true},
        {EIO, false}, {ENOSPC, false}, {EDQUOT, false}, {EBADF, false}, {EROFS, false}, {0, false},
    };
    for (const auto& c : cases) EXPECT_EQ(folder_flush_unsupported(c.error), c.unsupported) << c.error;
}

// Each obstacle stops the save at a different step, and each step has its own message: checking
// the path, creating the folder, opening the temporary file, writing it and moving it over the
// store.
TEST(Store, SaveFailureMessages) {
    TempDir dir;
    const Tracker tracker = rich_tracker();
    write_file(dir / "plain-file", "x");
    fs::create_directories(dir / "tmp-is-folder" / "store.tmp");
    // The folder is not empty, so a rename cannot replace it.
    fs::create_directories(dir / "store-is-folder" / "store.json" / "inside");
    fs::create_directories(dir / "full");
    // /dev/full can be opened but refuses writes as if the disk were full, so the failure comes
    // from writing and not from opening.
    fs::create_symlink("/dev/full", dir / "full" / "store.tmp");

    struct Case { fs::path store; std::string message; };
    // The path "/" has no file name, which makes it invalid as a store.
    const Case cases[] = {
        {"/", "Invalid activity store"},
        {dir / "plain-file" / "sub" / "store.json", "Cannot create local activity store"},
        {dir / "tmp-is-folder" / "store.json", "Cannot save local activity"},
        {dir / "full" / "store.json", "Cannot write local activity"},
        {dir / "store-is-folder" / "store.json", "Cannot replace local activity store"},
    };
    for (const auto& c : cases) {
        auto saved = tracker.save(c.store);
        ASSERT_FALSE(saved) << c.store;
        EXPECT_EQ(saved.error(), c.message) << c.store;
    }

    Tracker unencodable;
    // The byte 0xFF never occurs in valid UTF-8, so encoding fails, and no store file may appear.
    unencodable.workspaces = {"/home/\xFF"};
    auto saved = unencodable.save(dir / "store.json");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error(), "Cannot encode local activity");
    EXPECT_FALSE(fs::exists(dir / "store.json"));
}

// Permissions do not bind the superuser, so the save runs in a child that gives
// up its privileges first. Returns the save's message, or "saved".
std::string save_without_privileges(const Tracker& tracker, const fs::path& store) {
    // The child cannot return a value to the parent, so it sends its message through this pipe.
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return "pipe failed";
    pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        // The group is given up first, because after setuid the process may no longer change it.
        // If either call fails, the child exits without writing and the parent returns an empty
        // message, which matches no expected text.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
        auto saved = tracker.save(store);
        std::string message = saved ? "saved" : saved.error();
        (void)!::write(pipe_fds[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    // The parent has closed its own copy of the write end by now. With that still open, read would
    // wait for ever instead of reporting the end once the child exits.
    std::string message;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) message.append(buffer, static_cast<std::size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return message;
}

TEST(Store, ReadOnlyFolderRefusesTheSaveAndKeepsThePreviousStore) {
    TempDir dir;
    const auto folder = dir / "locked";
    const auto store = folder / "store.json";
    ASSERT_TRUE(Tracker{}.save(store));
    const std::string before = read_file(store);
    // The child may run as another user, so it needs access through the temporary folder to reach
    // the locked one.
    fs::permissions(dir.path(), fs::perms::all);
    // Reading and entering the folder stay allowed but writing does not, so the temporary file
    // cannot be created and the old store is never touched.
    fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    EXPECT_EQ(save_without_privileges(rich_tracker(), store), "Cannot save local activity");
    EXPECT_EQ(read_file(store), before);
}

}  // namespace
}  // namespace kes::tracking

namespace kes::tracking {
namespace {

// Sessions are chosen through their repository, not by a workspace of their own. With "w1" only
// "s1" is listed: "s2" belongs to a repository in "w2", and "s3" names a repository that is not
// there.
TEST(WorkspaceState, ListsOneWorkspacesRepositoriesAndTheirSessions) {
    Tracker tracker;
    tracker.repositories = {test::observed_repository("a", "w1"), test::observed_repository("b", "w2")};
    tracker.sessions = {test::session("s1", "a", state::completed, 1, 2), test::session("s2", "b", state::completed, 3, 4),
                        test::session("s3", "ghost", state::completed, 5, 6)};
    auto state = workspace_state_json(tracker, "w1");
    ASSERT_TRUE(state);
    // The expected text is put together from append_json, so this test checks only the selection
    // and the outer frame, not the format of each part.
    std::string repository, session, settings;
    ASSERT_TRUE(append_json(repository, tracker.repositories[0]));
    ASSERT_TRUE(append_json(session, tracker.sessions[0]));
    ASSERT_TRUE(append_json(settings, tracker.settings));
    EXPECT_EQ(*state, "{\"repositories\":[" + repository + "],\"sessions\":[" + session + "],\"settings\":" + settings + "}");
    // An unknown workspace is no error; it gives empty lists with the settings still included.
    EXPECT_EQ(*workspace_state_json(tracker, "none"),
              "{\"repositories\":[],\"sessions\":[],\"settings\":" + settings + "}");
}

}  // namespace
}  // namespace kes::tracking
