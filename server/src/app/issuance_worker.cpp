#include "app/issuance_worker.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "services/issuance.h"

namespace kes::server {

IssuanceWorker::IssuanceWorker(db::Pool& pool, Log& log, providers::ProviderFactory providers,
                               std::chrono::milliseconds interval)
    : thread_([&pool, &log, providers = std::move(providers), interval](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          const auto outbox = [&log](const std::string& line) { log.line(line); };
          while (!stop.stop_requested()) {
              try {
                  auto lease = pool.acquire();
                  while (!stop.stop_requested() &&
                         issuance::run_next(*lease, providers,
                                            std::chrono::duration_cast<std::chrono::seconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count(),
                                            outbox)) {
                  }
              } catch (const std::exception& e) {
                  // The operation's lease runs out and the next look takes it again.
                  log.line(std::string("issuance worker: ") + e.what());
              }
              std::unique_lock lock(mutex);
              wake.wait_for(lock, stop, interval, [] { return false; });
          }
      }) {}

}  // namespace kes::server
