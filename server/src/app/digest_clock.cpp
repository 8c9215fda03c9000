#include "app/digest_clock.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "services/digests.h"

namespace kes::server {

DigestClock::DigestClock(db::Pool& pool, Log& log, const mail::Mailer& mailer, std::chrono::seconds interval)
    : thread_([&pool, &log, &mailer, interval](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          // The first look waits one interval: a digest is not urgent, and a
          // server started for a moment (a backup, a test) sends none.
          for (;;) {
              {
                  std::unique_lock lock(mutex);
                  wake.wait_for(lock, stop, interval, [] { return false; });
              }
              if (stop.stop_requested()) return;
              try {
                  auto lease = pool.acquire();
                  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                                       std::chrono::system_clock::now().time_since_epoch())
                                       .count();
                  (void)digests::send_due(*lease, mailer, now, [&log](const std::string& line) { log.line(line); });
              } catch (const std::exception& e) {
                  // A claimed day stays claimed; the next look carries on with the others.
                  log.line(std::string("digest clock: ") + e.what());
              }
          }
      }) {}

}  // namespace kes::server
