#pragma once
// E-mail deliveries. No mail transport is configured on this server: every
// message goes to the development outbox, which is the server log, and its
// delivery is listed with the state "outbox". Runs its own transaction.

#include <functional>
#include <optional>
#include <string>

#include "db/database.h"
#include "domain.h"

namespace kes::server::deliveries {

// The operations reply: the deliveries of the workspace and of the user, newest
// first, and the payment provider's webhook events.
[[nodiscard]] Json operations(db::Connection& db, const std::string& workspace_id, const std::string& user_id);

// Sends a failed delivery again; anything else was not lost and is refused
// (409) so a mail is never sent twice. `outbox` receives the outbox line.
[[nodiscard]] Outcome<void> retry(db::Connection& db, const std::string& workspace_id, const std::string& user_id,
                                  const std::string& id, const std::function<void(const std::string&)>& outbox);

// Records how sending a delivery went: "sent" through a transport, "outbox"
// when it went to the development outbox, "failed" with its error code.
void record_sending(db::Connection& db, const std::string& id, const std::string& state,
                    const std::optional<std::string>& error_code);

}  // namespace kes::server::deliveries
