#include "app/billing_clock.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "services/agreements.h"
#include "services/buckets.h"

namespace kes::server {

void BillingClock::tick(db::Connection& db, Seconds now) {
    agreements::generate_due(db, now);
    buckets::expire_due(db, now);
}

BillingClock::BillingClock(db::Pool& pool, Log& log, std::chrono::seconds interval)
    : thread_([&pool, &log, interval](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          while (!stop.stop_requested()) {
              try {
                  auto lease = pool.acquire();
                  const Seconds now = std::chrono::duration_cast<std::chrono::seconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count();
                  // Another instance's clock may be writing the same periods: the
                  // look runs again on fresh reads, which skip what that one wrote.
                  db::retry_conflicts([&] { tick(*lease, now); });
              } catch (const std::exception& e) {
                  // The next look tries again; a broken database shows in the requests too.
                  log.line(std::string("billing clock: ") + e.what());
              }
              std::unique_lock lock(mutex);
              wake.wait_for(lock, stop, interval, [] { return false; });
          }
      }) {}

}  // namespace kes::server
