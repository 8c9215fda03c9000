// --backup: a consistent copy of the live database while clients keep writing,
// which a server started on it serves as it was.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "db/backup.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

TEST(Backup, ACopyTakenWhileWritingIsWholeAndServesAfterARestore) {
    if (on_postgres()) GTEST_SKIP() << "a PostgreSQL database is backed up with pg_dump";
    kes::testing::TempDir scratch;
    TestServer server;
    const auto token = server.demo_token();
    const auto project = server.get(snapshot_path(), bearer(token)).body["projects"][0]["id"].get<std::string>();
    const auto add_entry = [&](int n) {
        const Seconds start = 1'780'000'000 + n * 600;
        return server.post("/api/v1/entries", {{"projectId", project},
                                               {"description", "Entry " + std::to_string(n)},
                                               {"startedAt", format_timestamp(start)},
                                               {"endedAt", format_timestamp(start + 300)}},
                           bearer(token));
    };
    for (int n = 0; n < 20; ++n) ASSERT_EQ(add_entry(n).status, 201);

    // Writers keep going while the copy is taken.
    std::atomic<bool> copying = true;
    std::atomic<int> written = 0;
    std::vector<std::thread> writers;
    for (int w = 0; w < 4; ++w) {
        writers.emplace_back([&, w] {
            for (int n = 1000 * (w + 1); copying; ++n) {
                if (add_entry(n).status == 201) ++written;
            }
        });
    }
    while (written < 8) std::this_thread::yield();
    const auto copy = scratch.path() / "books.sqlite3";
    const auto done = db::backup(database_file(server.app().options()), copy);
    copying = false;
    for (auto& t : writers) t.join();
    ASSERT_TRUE(done) << done.error();
    EXPECT_GT(written.load(), 0);

    // Restoring is copying the file in as the data folder's database.
    Options restored = server.app().options();
    restored.data_dir = scratch.path() / "restored";
    std::filesystem::create_directories(restored.data_dir);
    std::filesystem::copy_file(copy, database_file(restored));
    App app(restored);
    auto db = app.pool().acquire();
    auto check = db->query("PRAGMA integrity_check");
    ASSERT_TRUE(check.next());
    EXPECT_EQ(check.get<std::string>(0), "ok");
    // Every entry written before the copy began is in it, and the stored
    // project totals agree with the entries the copy holds (one snapshot).
    auto counted = db->query(
        "SELECT COUNT(*), (SELECT SUM(actual_seconds) FROM project_totals WHERE project_id = ?), "
        "SUM(ended_at - started_at) FROM time_entries WHERE project_id = ?",
        project, project);
    ASSERT_TRUE(counted.next());
    EXPECT_GE(counted.get<std::int64_t>(0), 20 + 8);
    EXPECT_EQ(counted.get<std::int64_t>(1), counted.get<std::int64_t>(2));
}

TEST(Backup, AMissingDatabaseIsReportedAndLeavesNoFile) {
    kes::testing::TempDir scratch;
    const auto target = scratch.path() / "copy.sqlite3";
    const auto done = db::backup(scratch.path() / "absent.sqlite3", target);
    ASSERT_FALSE(done);
    EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace kes::server::testing
