#pragma once
// Money arriving on an invoice, from any provider or recorded by hand: the
// payment is recorded whole (money a provider took is never dropped), any part
// over what was due marks the invoice as needing a refund, the invoice's paid
// amount and collection state follow, and an invoice paid in full funds the
// hour buckets it sold. Runs in the caller's transaction.

#include <string>

#include "db/database.h"
#include "domain.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"

namespace kes::server::collections {

// Records `payment` on `invoice`, which it updates. A provider payment already
// recorded (same provider reference) changes nothing. Callers that take money
// themselves (external, demo) ask only for what is due.
[[nodiscard]] Outcome<void> record_payment(db::Connection& db, const std::string& ws, store::InvoiceRow& invoice,
                                           store::PaymentRow payment, Seconds now);

// The collection state after a definitive failure of a charge.
void record_failed_charge(db::Connection& db, const std::string& ws, store::InvoiceRow& invoice,
                          CollectionState collection_state, Seconds now);

}  // namespace kes::server::collections
