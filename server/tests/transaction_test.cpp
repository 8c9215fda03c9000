// Transactions on the engine under test: a transaction inside another is a
// savepoint, a clashing insert leaves its transaction usable, clashing writers
// run again, writers on one SQLite file are served in the order they come, and
// a change with an idempotency key commits with its stored reply.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "temp_dir.h"
#include "test_server.h"
#include "util/crypto.h"

namespace kes::server::testing {
namespace {

std::int64_t count(db::Connection& db) {
    auto cur = db.query("SELECT COUNT(*) FROM items");
    cur.next();
    return cur.get<std::int64_t>(0);
}

TEST(Transaction, InnerTransactionsAreSavepointsOfTheOuter) {
    kes::testing::TempDir dir;
    const TestDatabase database;
    db::WriterQueue writers;
    db::Connection db(database.location(dir / "t.sqlite3"), &writers);
    db.run_script("CREATE TABLE items (name TEXT NOT NULL)");
    {
        db::Transaction outer(db);
        db.exec("INSERT INTO items (name) VALUES ('outer')");
        {
            db::Transaction kept(db);
            db.exec("INSERT INTO items (name) VALUES ('kept')");
            kept.commit();
        }
        {
            db::Transaction undone(db);
            db.exec("INSERT INTO items (name) VALUES ('undone')");
        }
        EXPECT_EQ(count(db), 2);
        outer.commit();
    }
    EXPECT_EQ(count(db), 2);
    {
        db::Transaction outer(db);
        {
            db::Transaction inner(db);
            db.exec("INSERT INTO items (name) VALUES ('inner')");
            inner.commit();
        }
    }  // the outer rolls back what the inner kept
    EXPECT_EQ(count(db), 2);
    // Nothing is left open: no writer holds a turn and a new transaction starts.
    EXPECT_EQ(writers.in_line(), 0U);
    db::Transaction again(db);
    again.commit();
}

TEST(Transaction, AClashingInsertIsAValueAndTheTransactionGoesOn) {
    kes::testing::TempDir dir;
    const TestDatabase database;
    db::Connection db(database.location(dir / "t.sqlite3"));
    db.run_script("CREATE TABLE items (name TEXT PRIMARY KEY)");
    db::Transaction tx(db);
    EXPECT_TRUE(db.insert("INSERT INTO items (name) VALUES (?)", "a").has_value());
    EXPECT_FALSE(db.insert("INSERT INTO items (name) VALUES (?)", "a").has_value());
    EXPECT_TRUE(db.insert("INSERT INTO items (name) VALUES (?)", "b").has_value());
    tx.commit();
    EXPECT_EQ(count(db), 2);
}

TEST(Transaction, WritersThatClashRunAgainOnWhatTheOtherCommitted) {
    if (!on_postgres()) GTEST_SKIP() << "SQLite runs one writer at a time: its writers never clash";
    kes::testing::TempDir dir;
    const TestDatabase database;
    db::Connection first(database.location({}));
    db::Connection second(database.location({}));
    first.run_script("CREATE TABLE items (name TEXT NOT NULL)");
    // Each writer counts the items and adds one named by the count: run side
    // by side without a clash, both would add "item 0".
    const auto add_numbered = [](db::Connection& db, const std::function<void()>& between) {
        db::Transaction tx(db);
        const auto n = count(db);
        between();
        db.exec("INSERT INTO items (name) VALUES (?)", "item " + std::to_string(n));
        tx.commit();
    };
    int runs = 0;
    db::retry_conflicts([&] {
        ++runs;
        add_numbered(first, [&] {
            if (runs == 1) add_numbered(second, [] {});
        });
    });
    EXPECT_EQ(runs, 2);
    std::vector<std::string> names;
    auto cur = first.query("SELECT name FROM items ORDER BY name");
    while (cur.next()) names.push_back(cur.get<std::string>(0));
    EXPECT_EQ(names, (std::vector<std::string>{"item 0", "item 1"}));
}

TEST(Transaction, WritersAreServedInTheOrderTheyCame) {
    kes::testing::TempDir dir;
    db::Pool pool(dir / "t.sqlite3", 6);
    pool.acquire()->run_script("CREATE TABLE items (name TEXT NOT NULL)");
    const db::WriterQueue& writers = pool.writers();
    auto first = pool.acquire();
    db::Transaction held(*first);
    std::vector<std::thread> waiting;
    for (int i = 1; i <= 5; ++i) {
        waiting.emplace_back([&pool, i] {
            auto conn = pool.acquire();
            db::Transaction write(*conn);
            conn->exec("INSERT INTO items (name) VALUES (?)", std::to_string(i));
            write.commit();
        });
        // The next writer starts only once this one is in line behind the first.
        while (writers.in_line() < static_cast<std::uint64_t>(i) + 1) std::this_thread::yield();
    }
    first->exec("INSERT INTO items (name) VALUES ('0')");
    held.commit();
    for (auto& t : waiting) t.join();
    std::string order;
    auto cur = first->query("SELECT name FROM items ORDER BY rowid");
    while (cur.next()) order += cur.get<std::string>(0);
    EXPECT_EQ(order, "012345");
    EXPECT_EQ(writers.in_line(), 0U);
}

TEST(Transaction, AChangeAndItsStoredReplyCommitTogether) {
    TestServer server;
    const auto token = server.demo_token();
    const auto project = server.get(snapshot_path(), bearer(token)).body["projects"][0]["id"].get<std::string>();
    const Json body = {{"projectId", project}, {"startedAt", "2026-03-02T09:00:00Z"}, {"endedAt", "2026-03-02T10:00:00Z"}};
    const auto key = new_uuid();
    auto first = server.post("/api/v1/entries", body, bearer(token, key));
    ASSERT_EQ(first.status, 201) << first.text;
    auto replay = server.post("/api/v1/entries", body, bearer(token, key));
    EXPECT_EQ(replay.status, 201);
    EXPECT_EQ(replay.body, first.body);
    EXPECT_EQ(replay.headers.find("Idempotent-Replayed")->second, "true");
    // A refused change leaves nothing behind, its key's claim included.
    const auto refused_key = new_uuid();
    auto refused = server.post("/api/v1/entries", body, bearer(token, refused_key));
    EXPECT_EQ(refused.code(), "OVERLAP");
    {
        auto db = server.app().pool().acquire();
        auto cur = db->query("SELECT COUNT(*) FROM idempotency_keys WHERE idem_key = ?", refused_key);
        ASSERT_TRUE(cur.next());
        EXPECT_EQ(cur.get<std::int64_t>(0), 0);
    }
    const auto day = server.get("/api/v1/snapshot?from=2026-03-02&to=2026-03-03", bearer(token)).body;
    EXPECT_EQ(day["entries"].size(), 1u);
    EXPECT_EQ(day["entries"][0]["overlap"], false);
}

}  // namespace
}  // namespace kes::server::testing
