// The connection pool on a real SQLite file: a returned connection goes to the
// request that has waited longest.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kes::server::testing
