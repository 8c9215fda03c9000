#pragma once
// Money arriving on an invoice, from any provider or recorded by hand: the
// payment is taken up to what is still due, the invoice's paid amount and
// collection state follow, and an invoice paid in full funds the hour buckets
// it sold. Runs in the caller's transaction.

#include <string>

#include "domain.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"

namespace kes::server::collections {

// Records `payment` (its amount cut to what is due) on `invoice`, which it
// updates. Refused (409 "NOTHING_DUE") when nothing is due. A provider payment
// already recorded (same provider reference) changes nothing.
[[nodiscard]] Outcome<void> record_payment(db::Connection& db, const std::string& ws, store::InvoiceRow& invoice,
                                           store::PaymentRow payment, Seconds now);

// The collection state after a definitive failure of a charge.
void record_failed_charge(db::Connection& db, const std::string& ws, store::InvoiceRow& invoice,
                          const std::string& collection_state, Seconds now);

}  // namespace kes::server::collections
