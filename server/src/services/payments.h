#pragma once
// Payments the workspace records or settles itself: a full payment received
// outside the app, the demo workspace's simulated card consent, and the
// reconciling of an operation whose provider result was ambiguous.

#include <string>

#include "db/database.h"
#include "domain.h"
#include "providers/payment_provider.h"

namespace kes::server::payments {

// The rest of an issued invoice's total, received outside the app under
// `reference` (at least 3 characters). Own transaction.
[[nodiscard]] Outcome<void> record_external(db::Connection& db, const std::string& ws, const std::string& invoice_id,
                                            const std::string& reference, Seconds now);

// Demo workspaces: the client "saves" the test card and consents to charges. Own transaction.
[[nodiscard]] Outcome<void> simulate_consent(db::Connection& db, const std::string& ws, const std::string& client_id,
                                             Seconds now);

// Asks the provider what became of each of the invoice's operations waiting in
// "reconcile" and writes the answer: a payment found is recorded, a definitive
// failure ends the operation, an issue attempt is queued again (its repeat is
// idempotent at the provider). Still unknown stays "reconcile". Calls the
// provider outside any transaction.
[[nodiscard]] Outcome<void> reconcile(db::Connection& db, const providers::ProviderFactory& providers,
                                      const std::string& ws, const std::string& invoice_id, Seconds now);

}  // namespace kes::server::payments
