/*
 * Applies the outcome of a charge to an invoice: a payment raises the paid amount and may fund
 * hour buckets, a failure only changes the collection state. Both change the caller's invoice
 * object as well as the stored row, and add events to its timeline. Everything depends on whether
 * the invoice was settled before and after.
 */
#include "services/collections.h"

#include "billing/collection.h"
#include "services/buckets.h"
#include "util/crypto.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"

namespace kes::server::collections {

Outcome<void> record_payment(db::Connection& db, const std::string& ws, store::InvoiceRow& invoice,
                             store::PaymentRow payment, Seconds now) {
    const auto applied = billing::apply_payment(invoice.total, invoice.paid_amount,
                                                store::invoice_refunded(db, invoice.id), payment.amount);
    if (!applied) return invalid(applied.error());
    if (payment.id.empty()) payment.id = new_uuid();
    payment.invoice_id = invoice.id;
    // Inserted before the invoice is touched, so a payment reported twice cannot be counted twice.
    if (!store::insert_payment(db, ws, payment)) return {};  // this provider payment is already on record
    const bool was_settled = billing::settled(invoice.collection_state);
    invoice.paid_amount = applied->paid;
    invoice.collection_state = applied->state;
    store::update_invoice(db, ws, invoice, now);
    // A payment of 5000 with 2000 in excess logs both a receipt and an overpayment; one that is
    // all excess logs only the overpayment.
    if (applied->excess < payment.amount) {
        store::add_invoice_event(db, invoice.id, billing::settled(applied->state) ? "payment.received" : "payment.partial",
                                 invoice.revision, now);
    }
    if (applied->excess > 0) store::add_invoice_event(db, invoice.id, "payment.overpaid", invoice.revision, now);
    // Buckets are funded only on the step from unsettled to settled, not by later payments.
    if (was_settled || !billing::settled(applied->state)) return {};
    for (const auto& source : store::invoice_sources(db, invoice.id)) {
        if (source.kind != SourceKind::Bucket) continue;
        if (auto ok = buckets::activate(db, ws, source.source_id, now); !ok) return ok;
        store::add_invoice_event(db, invoice.id, "prepaid_hours.funded", invoice.revision, now);
    }
    return {};
}

void record_failed_charge(db::Connection& db, const std::string& ws, store::InvoiceRow& invoice,
                          CollectionState collection_state, Seconds now) {
    // A failure reported late must not reopen an invoice that has been settled since.
    if (billing::settled(invoice.collection_state)) return;
    invoice.collection_state = collection_state;
    store::update_invoice(db, ws, invoice, now);
    store::add_invoice_event(db, invoice.id, "payment.failed", invoice.revision, now);
}

}  // namespace kes::server::collections
