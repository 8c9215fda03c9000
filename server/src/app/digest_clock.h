#pragma once
// The digest clock: every `interval` (a minute), on a thread of its own, it
// sends the daily attention digests that are due (services/digests.h). The destructor stops
// and joins it.

#include <chrono>
#include <thread>

#include "app/log.h"
#include "db/database.h"
#include "mail/mailer.h"

namespace kes::server {

class DigestClock {
public:
    // `mailer` must outlive the clock.
    DigestClock(db::Pool& pool, Log& log, const mail::Mailer& mailer,
                std::chrono::seconds interval = std::chrono::minutes(1));
    DigestClock(const DigestClock&) = delete;
    DigestClock& operator=(const DigestClock&) = delete;

private:
    std::jthread thread_;  // stopped and joined when destroyed
};

}  // namespace kes::server
