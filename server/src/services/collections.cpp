/*
 * Settles a payment against an invoice row and mirrors the result in the store. The amount to take
 * is worked out first, then the payment row goes in, and only a newly inserted payment moves the
 * invoice's totals. Reaching "paid" walks the invoice's sources and activates the buckets among
 * them.
 */
#include "services/collections.h"

#include "billing/collection.h"
#include "services/buckets.h"
#include "util/crypto.h"

namespace kes::server::collections {

Outcome<void> record_payment(db::Connection& db, const std::string& ws, store::InvoiceRow& invoice,
                             store::PaymentRow payment, Seconds now) {
    const auto applied = billing::apply_payment(invoice.total, invoice.paid_amount, payment.amount);
    if (!applied) return api_error(409, "NOTHING_DUE", applied.error());
    if (payment.id.empty()) payment.id = new_uuid();
    payment.invoice_id = invoice.id;
    payment.amount = applied->accepted;
    // The insert comes before any change to the invoice, so a repeat returns with the row as it
    // was.
    if (!store::insert_payment(db, ws, payment)) return {};  // this provider payment is already on record
    invoice.paid_amount = applied->paid;
    invoice.collection_state = std::string(applied->state);
    store::update_invoice(db, ws, invoice, now);
    store::add_invoice_event(db, invoice.id, applied->state == "paid" ? "payment.received" : "payment.partial",
                             invoice.revision, now);
    if (applied->state != "paid") return {};
    for (const auto& source : store::invoice_sources(db, invoice.id)) {
        if (source.kind != "bucket") continue;
        // An error here follows writes already made, so the caller must not commit on it.
        if (auto ok = buckets::activate(db, ws, source.source_id, now); !ok) return ok;
        store::add_invoice_event(db, invoice.id, "prepaid_hours.funded", invoice.revision, now);
    }
    return {};
}

void record_failed_charge(db::Connection& db, const std::string& ws, store::InvoiceRow& invoice,
                          const std::string& collection_state, Seconds now) {
    // A late failure never takes back a full payment.
    if (invoice.collection_state == "paid") return;
    invoice.collection_state = collection_state;
    store::update_invoice(db, ws, invoice, now);
    store::add_invoice_event(db, invoice.id, "payment.failed", invoice.revision, now);
}

}  // namespace kes::server::collections
