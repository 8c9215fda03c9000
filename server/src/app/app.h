#pragma once
// The application: configuration, database, route table, and the request
// pipeline put together from the steps of app/pipeline.h, with the error
// envelope and the log line. Thread-safe: `handle` runs on many threads.

#include <atomic>
#include <memory>
#include <string>

#include "app/billing_clock.h"
#include "app/digest_clock.h"
#include "app/in_flight_keys.h"
#include "app/issuance_worker.h"
#include "app/log.h"
#include "app/options.h"
#include "db/database.h"
#include "http/message.h"
#include "http/router.h"

namespace kes::server {

class App {
public:
    // Creates the data folder and database and applies migrations; throws on failure.
    explicit App(Options options);

    void handle(const HttpRequest& request, HttpResponse& response);

    [[nodiscard]] const Options& options() const { return options_; }
    [[nodiscard]] db::Pool& pool() { return *pool_; }
    [[nodiscard]] Log& log() { return log_; }
    [[nodiscard]] const mail::Mailer& mailer() const { return mailer_; }
    [[nodiscard]] const Router& router() const { return router_; }
    // Changes with an idempotency key that are running now.
    [[nodiscard]] std::size_t changes_in_flight() const { return in_flight_.size(); }

private:
    [[nodiscard]] Outcome<Reply> serve_api(const HttpRequest& request, const std::string& request_id);
    // One attempt at an API request on `db` (a clash with another transaction runs it again).
    [[nodiscard]] Outcome<Reply> serve_route(const HttpRequest& request, const std::string& request_id,
                                             RouteMatch match, db::Connection& db, Seconds now);
    // The built interface: a file of it, or index.html for the app's own routes.
    [[nodiscard]] Outcome<Reply> serve_static(const HttpRequest& request) const;

    // Deletes idempotency keys past their lifetime, at most once a minute.
    void sweep_old_keys(db::Connection& db, Seconds now);

    Options options_;
    Log log_;
    mail::Mailer mailer_;
    std::unique_ptr<db::Pool> pool_;
    Router router_;
    InFlightKeys in_flight_;
    std::atomic<Seconds> next_key_sweep_{0};
    std::unique_ptr<BillingClock> billing_clock_;  // these three last: stopped before the pool goes
    std::unique_ptr<IssuanceWorker> issuance_worker_;
    std::unique_ptr<DigestClock> digest_clock_;
};

// Sets the headers every reply carries (content policy, no sniffing, no framing).
void add_security_headers(HttpResponse& response);

}  // namespace kes::server
