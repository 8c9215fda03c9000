#pragma once
// E-mail deliveries: each message is recorded as a delivery, handed to the
// mailer outside any transaction, and its outcome written afterwards. With no
// SMTP transport configured the mailer's development outbox takes the message
// and the delivery is listed as "outbox". An invoice's mail also writes its
// outcome to the invoice timeline. Every function runs its own transactions.

#include <functional>
#include <optional>
#include <string>

#include "db/database.h"
#include "domain.h"
#include "mail/mailer.h"

namespace kes::server::deliveries {

// The operations reply: the deliveries of the workspace and of the user, newest
// first, and the payment provider's webhook events.
[[nodiscard]] Json operations(db::Connection& db, const std::string& workspace_id, const std::string& user_id);

// Hands a recorded delivery's message to the mailer and records the outcome:
// "sent" (or "outbox") or "failed" with "MAIL_FAILED"; for an invoice's mail
// the timeline gets "email.sent", "email.outbox" or "email.failed". Returns the
// mailer's result. Call with no transaction open: sending takes a while.
kes::Result<void> deliver(db::Connection& db, const mail::Mailer& mailer, const std::string& delivery_id,
                          const mail::MailMessage& message, Seconds now,
                          const std::function<void(const std::string&)>& log);

// Sends a failed delivery again, rebuilt from what it carries (the invoice with
// a new private link under `app_url`, or today's attention list), and answers
// the delivery's new row. Anything not
// failed was not lost and is refused (409); two retries of one failure race
// for it and only one sends. A sign-in link is never sent again: its token is
// stored only as a hash, and a new link is one click away.
[[nodiscard]] Outcome<Json> retry(db::Connection& db, const mail::Mailer& mailer, const std::string& app_url,
                                  const std::string& workspace_id, const std::string& user_id, const std::string& id, Seconds now,
                                  const std::function<void(const std::string&)>& log);

}  // namespace kes::server::deliveries
