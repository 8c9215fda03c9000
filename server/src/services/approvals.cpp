/*
 * Turns a person's approval of an invoice into a queued operation for the worker; no provider is
 * contacted here. The invoice's state, revision and total are checked first, then its earlier
 * operations, then the card consent if it is to be charged. The operation, the invoice's new state
 * and its event commit together, so a refusal at any step records nothing.
 */
#include "services/approvals.h"

#include <algorithm>

#include "billing/collection.h"
#include "billing/money.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"
#include "util/crypto.h"

namespace kes::server::approvals {
namespace {

// Reconcile is not open: it blocks a new charge further down, but not a send.
bool is_open(const store::OperationRow& op) { return op.state == OperationState::Queued || op.state == OperationState::Processing; }

Outcome<void> check_state(const store::InvoiceRow& invoice, const Approval& approval) {
    if (invoice.issuance_state == IssuanceState::Void) return conflict("A void invoice can't be approved.");
    if (billing::settled(invoice.collection_state)) return conflict("This invoice is already paid.");
    if (invoice.issuance_state == IssuanceState::Queued) return conflict("This invoice is already queued for the worker.");
    // The approval counts for the revision the person saw; any other has to be looked at again.
    if (invoice.revision != approval.revision) return changed_elsewhere("invoice");
    if (invoice.total > billing::kMaxInvoiceTotal || approval.confirmed_total > billing::kMaxInvoiceTotal) {
        return invalid(billing::kInvoiceTotalTooLarge);
    }
    // Approving 12000 when the invoice now totals 12500 is refused, so nobody approves an amount
    // they haven't seen.
    if (invoice.total != approval.confirmed_total) {
        return api_error(409, "TOTAL_CHANGED",
                         "The total changed since you reviewed it. Review the new total before approving.");
    }
    // Charging has no such limit: it may follow a send or be the first action on a local invoice.
    if (approval.action == ApprovalAction::Send && invoice.issuance_state != IssuanceState::Local) {
        return conflict("This invoice was already sent. Charge the saved card or share the client link instead.");
    }
    return {};
}

}  // namespace

Outcome<void> approve(db::Connection& db, const std::string& ws, const std::string& invoice_id,
                      const Approval& approval, Seconds now) {
    db::Transaction tx(db);
    auto invoice = store::find_invoice(db, ws, invoice_id);
    if (!invoice) return not_found("This invoice was not found.");
    if (auto ok = check_state(*invoice, approval); !ok) return ok;
    const auto operations = store::invoice_operations(db, invoice_id);
    // Catches a second approval of an invoice that was already issued. For a local one,
    // check_state stops it earlier through the Queued state.
    if (std::any_of(operations.begin(), operations.end(), is_open)) {
        return conflict("An approved operation for this invoice is still with the worker.");
    }
    if (approval.action == ApprovalAction::Charge) {
        // The earlier charge may have gone through, so another could take the money twice.
        const auto reconcile = std::any_of(operations.begin(), operations.end(),
                                           [](const auto& op) { return op.state == OperationState::Reconcile; });
        if (reconcile) {
            return api_error(409, "RECONCILE_REQUIRED",
                             "An earlier charge has an ambiguous result. Reconcile it with the provider before "
                             "charging again.");
        }
        const auto profile = store::find_profile(db, ws, invoice->client_id);
        if (!profile || !profile->consent) {
            return api_error(409, "CONSENT_REQUIRED",
                             "Charging needs the client's saved card with their consent to future charges.");
        }
    }
    // A send carries this amount too and may go ahead with nothing due; a charge may not.
    const auto due = billing::amount_due(invoice->total, invoice->paid_amount);
    if (approval.action == ApprovalAction::Charge && due == 0) return api_error(409, "NOTHING_DUE", "Nothing is due on this invoice.");

    store::OperationRow op;
    op.id = new_uuid();
    op.workspace_id = ws;
    op.invoice_id = invoice_id;
    op.kind = approval.action == ApprovalAction::Charge ? OperationKind::Charge : OperationKind::Issue;
    // Ties the operation to the revision just checked.
    op.revision = invoice->revision;
    op.amount = due;
    op.state = OperationState::Queued;
    op.created_at = now;
    store::insert_operation(db, op);

    invoice->approval_state = ApprovalState::Approved;
    invoice->approved_revision = invoice->revision;
    // Charging a local invoice queues its issuance as well, while one already sent keeps its
    // state.
    if (invoice->issuance_state == IssuanceState::Local) invoice->issuance_state = IssuanceState::Queued;
    store::update_invoice(db, ws, *invoice, now);
    store::add_invoice_event(db, invoice_id, approval.action == ApprovalAction::Charge ? "approved.charge" : "approved.send",
                             invoice->revision, now);
    tx.commit();
    return {};
}

}  // namespace kes::server::approvals
