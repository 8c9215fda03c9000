/*
 * Runs one background thread that borrows a pooled connection, carries out payment operations
 * until none is left to run, then sleeps until the interval passes or a stop is requested. The
 * mail callback uses the same connection as the operation that calls it. The pool, log and mailer
 * are captured by reference, so they must outlive the thread.
 */
#include "app/issuance_worker.h"

#include <condition_variable>
#include <exception>
#include <mutex>

#include "services/deliveries.h"
#include "services/issuance.h"

namespace kes::server {
namespace {

Seconds unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

IssuanceWorker::IssuanceWorker(db::Pool& pool, Log& log, const mail::Mailer& mailer,
                               providers::ProviderFactory providers, std::string app_url,
                               std::chrono::milliseconds interval)
    : thread_([&pool, &log, &mailer, providers = std::move(providers), app_url = std::move(app_url),
               interval](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          while (!stop.stop_requested()) {
              try {
                  // The lease ends with the try block, so the thread keeps no connection while it
                  // sleeps.
                  auto lease = pool.acquire();
                  const issuance::SendMail send = [&](const mail::MailMessage& message, const std::string& id) {
                      (void)deliveries::deliver(*lease, mailer, id, message, unix_now(),
                                                [&log](const std::string& line) { log.line(line); });
                  };
                  // Stop is tested before each operation: shutdown waits for the one in progress
                  // but starts no further one.
                  while (!stop.stop_requested() &&
                         issuance::run_next(*lease, providers,
                                            unix_now(), app_url, send)) {
                  }
              } catch (const std::exception& e) {
                  // The operation's lease runs out and the next look takes it again.
                  log.line(std::string("issuance worker: ") + e.what());
              }
              std::unique_lock lock(mutex);
              // The predicate is constantly false, so only the timeout or a stop request ends the
              // wait.
              wake.wait_for(lock, stop, interval, [] { return false; });
          }
      }) {}

}  // namespace kes::server
