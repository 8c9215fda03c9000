#pragma once
// Webhook events of the test-mode payment provider. The signature is checked
// with the endpoint's secret before anything is read; each event id is applied
// once, in the same transaction that records it, so a repeat changes nothing;
// and every event is applied by what it says, not by its place in the
// sequence, so events that arrive out of order are harmless (a payment is
// recorded once by its provider id, a failure never undoes a payment).

#include <string>

#include "db/database.h"
#include "domain.h"
#include "providers/payment_provider.h"

namespace kes::server::webhooks {

// 400 "SIGNATURE_INVALID" for a missing, wrong or stale signature.
[[nodiscard]] Outcome<void> receive(db::Connection& db, const providers::ProviderSettings& settings,
                                    const std::string& payload, const std::string& signature, Seconds now);

}  // namespace kes::server::webhooks
