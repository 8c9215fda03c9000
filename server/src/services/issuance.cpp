#include "services/issuance.h"

#include "billing/collection.h"
#include "services/collections.h"
#include "services/invoice_documents.h"
#include "services/invoice_mail.h"
#include "services/portal.h"
#include "storage/accounts_store.h"
#include "storage/delivery_store.h"
#include "storage/invoice_store.h"
#include "util/crypto.h"
#include "storage/payment_store.h"

namespace kes::server::issuance {
namespace {

using providers::CallEnd;

// What the provider calls produced; written afterwards in one transaction.
struct Results {
    std::optional<providers::IssueResult> issued;  // when the invoice was still queued
    std::optional<providers::ChargeResult> charged;
    std::optional<std::string> refused;  // a reason found before any charge
};

Results call_provider(db::Connection& db, providers::PaymentProvider& provider, const store::InvoiceRow& invoice,
                      const store::OperationRow& op) {
    Results results;
    if (invoice.issuance_state == IssuanceState::Queued) {
        // Nothing to collect: the provider has no page to offer and no money to take.
        results.issued = invoice.total == 0 ? providers::IssueResult{} : provider.issue(invoice, op.id);
        if (results.issued->end != CallEnd::Done) return results;
    }
    if (op.kind != OperationKind::Charge) return results;
    std::optional<store::ProfileRow> profile;
    std::optional<store::InvoiceRow> current;
    {
        // Read again right before the call: money may have arrived since the claim.
        db::Transaction read(db, false);
        profile = store::find_profile(db, op.workspace_id, invoice.client_id);
        current = store::find_invoice(db, op.workspace_id, invoice.id);
    }
    // Consent may have been revoked since the approval.
    if (!profile || !profile->consent) {
        results.refused = "consent_revoked";
        return results;
    }
    const auto due = current ? billing::amount_due(current->total, current->paid_amount) : 0;
    if (due == 0) {
        results.refused = "nothing_due";
        return results;
    }
    results.charged = provider.charge(*current, *profile, due, op.id);
    return results;
}

struct Settled {
    OperationState state = OperationState::Succeeded;
    std::optional<std::string> error_code;
    std::optional<std::string> reference;
};

Settled settle(const Results& r) {
    Settled s;
    const auto ended = [&s](CallEnd end, const std::string& code) {
        if (end == CallEnd::Done) return;
        s.state = end == CallEnd::Unknown ? OperationState::Reconcile : OperationState::Failed;
        s.error_code = end == CallEnd::AuthenticationRequired ? "authentication_required" : code;
    };
    if (r.issued) {
        ended(r.issued->end, r.issued->error_code);
        s.reference = r.issued->reference;
    }
    if (r.refused) {
        s.state = OperationState::Failed;
        s.error_code = r.refused;
    }
    if (r.charged) {
        ended(r.charged->end, r.charged->error_code);
        if (r.charged->reference) s.reference = r.charged->reference;
    }
    return s;
}

struct OutgoingMail {
    InvoiceMail mail;
    std::string delivery_id;
};

// The invoice goes out: its number, the provider's pages, the client's private
// link and the e-mail that carries it.
OutgoingMail issue_invoice(db::Connection& db, const std::string& ws, store::InvoiceRow& invoice,
                          const providers::IssueResult& issued, Seconds now) {
    invoice.number = billing::invoice_number(store::next_invoice_sequence(db, ws));
    invoice.issuance_state = IssuanceState::Issued;
    invoice.issued_at = now;
    invoice.provider_url = issued.url;
    invoice.provider_pdf = issued.pdf;
    store::update_invoice(db, ws, invoice, now);
    store::add_invoice_event(db, invoice.id, "invoice.issued", invoice.revision, now);
    if (invoice.total == 0) {
        invoice.collection_state = CollectionState::Paid;
        store::update_invoice(db, ws, invoice, now);
        store::add_invoice_event(db, invoice.id, "payment.not_required", invoice.revision, now);
    }
    const auto subject = "Invoice " + *invoice.number + " from " + invoice.business.name;
    auto delivery_id = store::insert_delivery(db, ws, std::nullopt, DeliveryKind::Invoice, invoice.client.email, subject, DeliveryState::Queued, now);
    // The timeline hears of the e-mail once the mailer has taken or refused it.
    store::set_delivery_invoice(db, delivery_id, invoice.id);
    return {prepare_invoice_mail(db, ws, invoice, now), std::move(delivery_id)};
}

void apply(db::Connection& db, const std::string& ws, store::InvoiceRow& invoice, const Results& r, Seconds now,
           std::vector<OutgoingMail>& mail) {
    if (r.issued) {
        if (r.issued->end == CallEnd::Done) {
            mail.push_back(issue_invoice(db, ws, invoice, *r.issued, now));
        } else if (r.issued->end != CallEnd::Unknown) {
            // Definitive: the draft comes back and needs a new approval.
            invoice.issuance_state = IssuanceState::Local;
            invoice.approval_state = ApprovalState::Draft;
            invoice.approved_revision.reset();
            store::update_invoice(db, ws, invoice, now);
            store::add_invoice_event(db, invoice.id, "issuance.failed", invoice.revision, now);
        }
    }
    if (r.refused) store::add_invoice_event(db, invoice.id, "charge.refused", invoice.revision, now);
    if (!r.charged) return;
    switch (r.charged->end) {
        case CallEnd::Done: {
            store::PaymentRow payment;
            payment.amount = r.charged->amount;
            payment.fee = r.charged->fee;
            payment.provider = invoice.provider;
            payment.provider_ref = r.charged->reference;
            payment.received_at = now;
            // Recorded whole even when other money arrived during the call: the
            // excess then shows as needing a refund instead of vanishing.
            (void)collections::record_payment(db, ws, invoice, payment, now);
            break;
        }
        case CallEnd::Declined:
            collections::record_failed_charge(db, ws, invoice, CollectionState::Failed, now);
            break;
        case CallEnd::AuthenticationRequired:
            collections::record_failed_charge(db, ws, invoice, CollectionState::AuthenticationRequired, now);
            break;
        case CallEnd::Unknown:
            invoice.collection_state = CollectionState::Processing;
            store::update_invoice(db, ws, invoice, now);
            store::add_invoice_event(db, invoice.id, "charge.needs_reconcile", invoice.revision, now);
            break;
    }
}

}  // namespace

InvoiceMail prepare_invoice_mail(db::Connection& db, const std::string& ws, const store::InvoiceRow& invoice,
                                 Seconds now) {
    auto token = portal::replace_link(db, ws, invoice, now);
    return {invoice, store::invoice_lines(db, invoice.id), invoice_documents::workspace_zone(db, ws), std::move(token)};
}

mail::MailMessage invoice_message(const InvoiceMail& mail, const std::string& app_url) {
    const auto pay_url = app_url + "/pay/" + mail.link_token;
    return invoice_mail::compose(mail.invoice, mail.zone, pay_url,
                                 invoice_documents::render(mail.invoice, mail.lines, mail.zone, pay_url));
}

std::optional<store::OperationRow> claim_next(db::Connection& db, const std::string& claim_id, Seconds now,
                                              Seconds lease) {
    return db::retry_conflicts([&] {
        db::Transaction tx(db);
        auto claimed = store::claim_operation(db, claim_id, now, now + lease);
        tx.commit();
        return claimed;
    });
}

void carry_out(db::Connection& db, const providers::ProviderFactory& providers, const store::OperationRow& claimed,
               Seconds now, const std::string& app_url, const SendMail& send) {
    const auto& ws = claimed.workspace_id;
    // Its writes take turns with the workspace's requests instead of clashing with them.
    db.set_writer_scope(ws);
    std::optional<store::InvoiceRow> before;
    {
        db::Transaction read(db, false);
        before = store::find_invoice(db, ws, claimed.invoice_id);
    }
    Results results;
    if (before && before->issuance_state != IssuanceState::Void) {
        const auto provider = providers(before->provider);
        results = call_provider(db, *provider, *before, claimed);
    } else {
        results.refused = "invoice_unavailable";
    }

    const auto settled = settle(results);
    // The provider was called once, above; only the recording of its answer runs again on a clash.
    const auto mail = db::retry_conflicts([&] {
        std::vector<OutgoingMail> out;
        Results recorded = results;
        db::Transaction tx(db);
        if (!store::finish_operation(db, claimed, settled.state, settled.error_code, settled.reference, now)) {
            return out;  // another worker holds it now; it writes the outcome
        }
        if (auto invoice = store::find_invoice(db, ws, claimed.invoice_id)) {
            // Issued at most once, whatever a provider repeat says.
            if (invoice->issuance_state != IssuanceState::Queued) recorded.issued.reset();
            apply(db, ws, *invoice, recorded, now, out);
        }
        tx.commit();
        return out;
    });
    for (const auto& out : mail) send(invoice_message(out.mail, app_url), out.delivery_id);
}

bool run_next(db::Connection& db, const providers::ProviderFactory& providers, Seconds now, const std::string& app_url,
              const SendMail& send) {
    const auto claimed = claim_next(db, new_uuid(), now);
    if (!claimed) return false;
    carry_out(db, providers, *claimed, now, app_url, send);
    return true;
}

}  // namespace kes::server::issuance
