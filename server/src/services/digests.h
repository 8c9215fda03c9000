#pragma once
// The daily attention digest: once a workspace's local day has reached 09:00,
// a workspace with the digest on gets one e-mail listing what needs attention
// (the notifications Today shows), sent to its business e-mail. The day is
// claimed in the database before anything is sent, so restarts and several
// servers on one database never send a day's digest twice. Nothing is sent
// while nothing needs attention.

#include <functional>
#include <optional>
#include <string>

#include "db/database.h"
#include "mail/mailer.h"
#include "util/time.h"

namespace kes::server::digests {

// The local wall-clock time from which a day's digest goes out: 09:00.
inline constexpr Seconds kSendFrom = 9 * 3600;

// The digest of the workspace at `now`, or nullopt when nothing needs attention.
[[nodiscard]] std::optional<mail::MailMessage> compose(db::Connection& db, const std::string& workspace_id,
                                                       Seconds now);

// Sends every digest that is due at `now`; returns how many were handed to the mailer.
std::size_t send_due(db::Connection& db, const mail::Mailer& mailer, Seconds now,
                     const std::function<void(const std::string&)>& log);

}  // namespace kes::server::digests
