/*
 * Turns money news from outside the normal charge run into stored payments, card consent or
 * settled operations. Payments and failed charges go through the collections service, in the same
 * transaction as the event or operation state that belongs to them, so they are stored together or
 * not at all. Reconciling alternates between short transactions and provider calls: it reads what
 * waits, asks the provider with no transaction open, then writes the answer.
 */
#include "services/payments.h"

#include "billing/collection.h"
#include "providers/demo_provider.h"
#include "services/collections.h"
#include "storage/accounts_store.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"
#include "storage/work_store.h"

namespace kes::server::payments {

// Checks run from existence to state to amount, and the payment covers the whole remainder; the
// caller cannot choose a smaller sum.
Outcome<void> record_external(db::Connection& db, const std::string& ws, const std::string& invoice_id,
                              const std::string& reference, Seconds now) {
    db::Transaction tx(db);
    auto invoice = store::find_invoice(db, ws, invoice_id);
    if (!invoice) return not_found("This invoice was not found.");
    if (invoice->issuance_state != IssuanceState::Issued) return conflict("Only an issued invoice can be marked paid.");
    if (billing::amount_due(invoice->total, invoice->paid_amount) == 0) {
        return api_error(409, "NOTHING_DUE", "Nothing is due on this invoice.");
    }
    store::PaymentRow payment;
    // With a total of 10000 and 4000 already paid, the payment is 6000. The invoice was read in
    // this transaction, so the sum fits the state being written.
    payment.amount = billing::amount_due(invoice->total, invoice->paid_amount);
    payment.provider = Provider::External;
    payment.reference = reference;
    payment.received_at = now;
    // A refusal here returns before the commit, so neither the payment nor the event below is
    // kept.
    if (auto ok = collections::record_payment(db, ws, *invoice, payment, now); !ok) return ok;
    store::add_invoice_event(db, invoice_id, "external_payment.recorded", invoice->revision, now);
    tx.commit();
    return {};
}

Outcome<void> simulate_consent(db::Connection& db, const std::string& ws, const std::string& client_id, Seconds now) {
    db::Transaction tx(db);
    const auto workspace = store::find_workspace(db, ws);
    // A missing workspace gets the same conflict as one that is not a demo, so this check must
    // stay ahead of the client lookup and the write.
    if (!workspace || workspace->mode != WorkspaceMode::Demo) {
        return conflict("Simulated card consent exists only in the demo workspace.");
    }
    if (!store::find_client(db, ws, client_id)) return not_found("This client was not found.");
    store::ProfileRow profile;
    profile.client_id = client_id;
    profile.card_suffix = providers::kDemoCardSuffix;
    profile.consent = true;
    profile.terms = "saved-method-v1";
    store::save_profile(db, ws, profile, now);
    tx.commit();
    return {};
}

Outcome<void> reconcile(db::Connection& db, const providers::ProviderFactory& providers, const std::string& ws,
                        const std::string& invoice_id, Seconds now) {
    std::optional<store::InvoiceRow> invoice;
    std::vector<store::OperationRow> waiting;
    {
        // This block ends the read before the provider is called. The operations are copied out
        // because they are used long after it closes.
        db::Transaction read(db, false);
        invoice = store::find_invoice(db, ws, invoice_id);
        if (!invoice) return not_found("This invoice was not found.");
        for (auto& op : store::invoice_operations(db, invoice_id)) {
            if (op.state == OperationState::Reconcile) waiting.push_back(std::move(op));
        }
    }
    const auto provider = providers(invoice->provider);
    for (const auto& op : waiting) {
        // The provider is asked just for charges on an issued invoice. Other operations get a
        // placeholder with an unknown end: for an issue attempt it is never looked at, and a
        // charge that carries it is either queued again or left waiting below.
        const auto found = op.kind == OperationKind::Charge && invoice->issuance_state == IssuanceState::Issued
                               ? provider->look_up(op)
                               : providers::ChargeResult{providers::CallEnd::Unknown, "", std::nullopt, 0, 0};
        // Each operation has its own transaction, so answers already committed survive when a
        // later one fails.
        db::Transaction tx(db);
        // Read again because the invoice may have changed during the provider call, or through a
        // payment recorded in an earlier round of this loop.
        auto current = store::find_invoice(db, ws, invoice_id);
        if (!current) return not_found("This invoice was not found.");
        if (op.kind != OperationKind::Charge || current->issuance_state == IssuanceState::Queued) {
            // The issue (and any charge after it) runs again; the provider answers a repeat with its first result.
            store::settle_operation(db, op.id, OperationState::Queued, std::nullopt, now);
        } else if (found.end == providers::CallEnd::Done) {
            // The operation's end and its payment belong to one commit. The amount and fee are
            // those the provider reports, not the sum due on the invoice.
            store::settle_operation(db, op.id, OperationState::Succeeded, std::nullopt, now);
            store::PaymentRow payment;
            payment.amount = found.amount;
            payment.fee = found.fee;
            payment.provider = current->provider;
            payment.provider_ref = found.reference;
            payment.received_at = now;
            (void)collections::record_payment(db, ws, *current, payment, now);
        } else if (found.end == providers::CallEnd::Unknown) {
            continue;  // still ambiguous: the new charge stays blocked
        } else {
            // A definitive failure ends the operation with the provider's error code. The
            // invoice's collection state keeps a charge that needs the client's authentication
            // apart from a plain failure.
            store::settle_operation(db, op.id, OperationState::Failed, found.error_code, now);
            collections::record_failed_charge(
                db, ws, *current, found.end == providers::CallEnd::AuthenticationRequired ? CollectionState::AuthenticationRequired
                                                                          : CollectionState::Failed,
                now);
        }
        // Reached for each outcome except a still unknown one, which leaves the loop round early
        // with nothing committed.
        store::add_invoice_event(db, invoice_id, "provider.reconciled", current->revision, now);
        tx.commit();
    }
    return {};
}

}  // namespace kes::server::payments
