#pragma once
// The issuance worker: on a thread of its own it carries out approved payment
// operations one by one (services/issuance.h), then looks again every
// `interval`. Claims live in the database, so several server processes may run
// workers on one database. The destructor stops and joins it.

#include <chrono>
#include <string>
#include <thread>

#include "app/log.h"
#include "db/database.h"
#include "mail/mailer.h"
#include "providers/payment_provider.h"

namespace kes::server {

class IssuanceWorker {
public:
    // `mailer` sends each issued invoice's e-mail; it must outlive the worker.
    // `app_url` is where the private links in its e-mails lead.
    IssuanceWorker(db::Pool& pool, Log& log, const mail::Mailer& mailer, providers::ProviderFactory providers,
                   std::string app_url, std::chrono::milliseconds interval = std::chrono::seconds(1));
    IssuanceWorker(const IssuanceWorker&) = delete;
    IssuanceWorker& operator=(const IssuanceWorker&) = delete;

private:
    std::jthread thread_;  // stopped and joined when destroyed
};

}  // namespace kes::server
