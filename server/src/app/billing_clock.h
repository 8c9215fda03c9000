#pragma once
// The billing clock: once a minute, on a thread of its own, it generates the
// support periods whose billing date has begun and writes the expiry of hour
// buckets whose expiry has come. It also looks once at start, so periods missed
// while the server was down are caught up. The destructor stops and joins it.

#include <chrono>
#include <thread>

#include "app/log.h"
#include "db/database.h"
#include "util/time.h"

namespace kes::server {

class BillingClock {
public:
    BillingClock(db::Pool& pool, Log& log, std::chrono::seconds interval = std::chrono::minutes(1));
    BillingClock(const BillingClock&) = delete;
    BillingClock& operator=(const BillingClock&) = delete;

    // One look at `now` over every workspace.
    static void tick(db::Connection& db, Seconds now);

private:
    std::jthread thread_;  // stopped and joined when destroyed
};

}  // namespace kes::server
