// The connection pool on a real SQLite file: a returned connection goes to the
// request that has waited longest, and its change count moves on every change
// to the file.

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "db/database.h"
#include "temp_dir.h"

namespace kes::server::testing {
namespace {

TEST(Pool, AReturnedConnectionGoesToTheLongestWaitingRequest) {
    kes::testing::TempDir dir;
    db::Pool pool(dir / "p.sqlite3", 1);
    std::mutex order_lock;
    std::string order;
    std::vector<std::thread> waiting;
    {
        auto held = pool.acquire();
        for (std::size_t i = 1; i <= 5; ++i) {
            waiting.emplace_back([&, i] {
                auto conn = pool.acquire();
                const std::lock_guard lock(order_lock);
                order += std::to_string(i);
            });
            // The next request starts only once this one waits behind the others.
            while (pool.waiting() < i) std::this_thread::yield();
        }
    }
    for (auto& t : waiting) t.join();
    EXPECT_EQ(order, "12345");
    EXPECT_EQ(pool.waiting(), 0U);
    // The connection is back and free again.
    auto again = pool.acquire();
    EXPECT_EQ(again->exec("CREATE TABLE t (x INTEGER)"), 0);
}

TEST(Pool, TheChangeCountMovesOnEveryCommittedChangeWhoeverMadeIt) {
    kes::testing::TempDir dir;
    db::Pool pool(dir / "p.sqlite3", 2);
    auto a = pool.acquire();
    auto b = pool.acquire();
    db::Connection outsider(dir / "p.sqlite3");  // as another process would write
    a->run_script("CREATE TABLE t (x INTEGER)");
    struct Case {
        const char* what;
        std::function<void()> work;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"a's own statement", [&] { a->exec("INSERT INTO t VALUES (1)"); }, true},
        {"a transaction of the other pool connection",
         [&] {
             db::Transaction tx(*b);
             b->exec("INSERT INTO t VALUES (2)");
             tx.commit();
         },
         true},
        {"a connection outside the pool", [&] { outsider.exec("UPDATE t SET x = x + 1"); }, true},
        {"a writer rolled back elsewhere",
         [&] {
             db::Transaction tx(*b);
             b->exec("INSERT INTO t VALUES (3)");
         },
         false},
        {"reads", [&] { (void)b->query("SELECT COUNT(*) FROM t").next(); }, false},
    };
    for (const auto& c : cases) {
        const auto before = a->change_count();
        c.work();
        EXPECT_EQ(a->change_count() != before, c.moves) << c.what;
        // One watch for the pool: a's count is b's.
        EXPECT_EQ(b->change_count(), a->change_count()) << c.what;
    }
}

}  // namespace
}  // namespace kes::server::testing
