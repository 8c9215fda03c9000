// Snapshot replies kept between changes: a kept reply is exactly what a fresh
// read gives, its clock, caller and notifications are its own request's, and
// a change by anyone to the database makes the next snapshot read afresh.

#include <gtest/gtest.h>

#include <string>

#include "app/options.h"
#include "services/snapshot.h"
#include "services/snapshot_cache.h"
#include "storage/review_store.h"
#include "test_server.h"
#include "util/time.h"

namespace kes::server::testing {
namespace {

class SnapshotCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // PostgreSQL's marker moves with every writer of the cluster, and the
        // suite's other tests write beside this one, so whether a reply is kept
        // at a given moment is not fixed there. What matters on it, a change
        // seen at once by every instance, is a two-instance test.
        if (on_postgres()) GTEST_SKIP() << "the kept replies are shown on SQLite";
        const auto token = server.demo_token();
        const auto snapshot = server.get(snapshot_path(), bearer(token));
        ASSERT_EQ(snapshot.status, 200) << snapshot.text;
        caller.workspace_id = snapshot.body["workspace"]["id"].get<std::string>();
        caller.user_name = snapshot.body["user"]["name"].get<std::string>();
        key = {*caller.workspace_id, *parse_date("2026-01-01"), *parse_date("2026-01-08")};
    }

    std::string render(SnapshotCache& cache, Seconds at) {
        auto db = server.app().pool().acquire();
        auto text = render_snapshot(*db, cache, caller, key.from_day, key.to_day, at);
        EXPECT_TRUE(text.has_value());
        return text.value_or("");
    }

    bool kept(SnapshotCache& cache) {
        auto db = server.app().pool().acquire();
        return cache.find(key, db->change_count().value()) != nullptr;
    }

    TestServer server;
    Principal caller;
    SnapshotKey key;
    const Seconds now = 1767268800;  // 2026-01-01T12:00:00Z
};

TEST_F(SnapshotCacheTest, AKeptReplyIsTheFreshReplyWithItsOwnClockCallerAndNotifications) {
    SnapshotCache cache;
    // Snoozed for a minute: the notification is back a minute later without a commit.
    {
        auto db = server.app().pool().acquire();
        const auto notes = store::list_notifications(*db, key.workspace_id, now);
        ASSERT_FALSE(notes.empty());
        ASSERT_TRUE(store::snooze_notification(*db, key.workspace_id, notes.front().id, now + 60));
    }
    const auto first = render(cache, now);
    ASSERT_TRUE(kept(cache));

    caller.user_name = "Another Member";
    const auto later = render(cache, now + 120);
    ASSERT_TRUE(kept(cache));
    SnapshotCache empty;
    EXPECT_EQ(later, render(empty, now + 120));

    const auto a = Json::parse(first);
    const auto b = Json::parse(later);
    EXPECT_EQ(b["serverTime"], "2026-01-01T12:02:00Z");
    EXPECT_EQ(b["user"]["name"], "Another Member");
    EXPECT_EQ(b["notifications"].size(), a["notifications"].size() + 1);
    EXPECT_EQ(b["clients"], a["clients"]);
}

TEST_F(SnapshotCacheTest, AChangeFromOutsideTheServerIsReadByTheNextSnapshot) {
    SnapshotCache cache;
    render(cache, now);
    ASSERT_TRUE(kept(cache));
    // As an operator's SQLite shell would change it, beside the running server.
    db::Connection outsider(database_file(server.app().options()));
    outsider.exec("UPDATE workspaces SET name = 'Renamed Studio' WHERE id = ?", key.workspace_id);
    EXPECT_FALSE(kept(cache));
    EXPECT_EQ(Json::parse(render(cache, now))["workspace"]["name"], "Renamed Studio");
    EXPECT_TRUE(kept(cache));
}

std::shared_ptr<const SnapshotPieces> pieces(std::uint64_t change_count, std::size_t size) {
    auto p = std::make_shared<SnapshotPieces>();
    p->change_count = change_count;
    p->pieces[2] = std::string(size, 'x');
    return p;
}

TEST(SnapshotCache, KeepsTheLatestReadOfAPeriodAndDropsTheLeastRecentlyUsedPastItsBudget) {
    SnapshotCache cache(100);
    const SnapshotKey a{"w", 1, 8}, b{"w", 8, 15}, c{"v", 1, 8}, huge{"v", 8, 15};
    cache.keep(a, pieces(5, 40));
    cache.keep(a, pieces(4, 40));  // an older read finishing late changes nothing
    EXPECT_NE(cache.find(a, 5), nullptr);
    EXPECT_EQ(cache.find(a, 4), nullptr);

    cache.keep(b, pieces(5, 40));
    EXPECT_NE(cache.find(a, 5), nullptr);  // a is now the more recently used
    cache.keep(c, pieces(5, 40));
    EXPECT_NE(cache.find(a, 5), nullptr);
    EXPECT_EQ(cache.find(b, 5), nullptr);
    EXPECT_NE(cache.find(c, 5), nullptr);

    cache.keep(huge, pieces(5, 101));
    EXPECT_EQ(cache.find(huge, 5), nullptr);
    EXPECT_NE(cache.find(c, 5), nullptr);
}

}  // namespace
}  // namespace kes::server::testing
