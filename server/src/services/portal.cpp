/*
 * Lets a client act on one invoice through a secret token instead of an account. Each client call
 * first resolves the token to a stored link, then loads the invoice behind it and checks that it
 * is still issued, and after that reads or writes. The token step runs before the caller's
 * transaction opens, because it commits its own count of misses. Making a link stores the token's
 * hash and hands the token itself back once, so a lost token can be replaced but not read again.
 */
#include "services/portal.h"

#include <cctype>

#include "billing/collection.h"
#include "services/collections.h"
#include "util/crypto.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"

namespace kes::server::portal {
namespace {

constexpr std::size_t kTokenBytes = 32;

// Unknown, expired and no longer issued cases share this one answer, so the reply does not tell
// which of them applied.
std::unexpected<ApiError> unavailable() {
    return api_error(404, "LINK_UNAVAILABLE", "This invoice link is unavailable.");
}

// Tokens are unpadded base64url of 32 bytes: 43 characters.
bool looks_like_token(const std::string& token) {
    if (token.size() != 43) return false;
    // The unsigned type matters: std::isalnum is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    for (const unsigned char c : token) {
        if (!std::isalnum(c) && c != '-' && c != '_') return false;
    }
    return true;
}

// The live link's invoice id and workspace, counting a miss against `address`.
Outcome<store::LinkRow> find_live_link(db::Connection& db, const std::string& token, const std::string& address,
                                       Seconds now) {
    // Windows are fixed blocks, not sliding ones: at 1250 the window is 1250 - 50 = 1200, and
    // misses up to 1799 share its count. At 1800 the count starts afresh.
    const Seconds window = now - now % kMissWindow;
    // Checked before the lookup, so after 30 misses even a live token from this address is refused
    // until the next window. Refused calls add no further miss.
    if (store::portal_misses(db, address, window) >= kMaxMisses) {
        return api_error(429, "RATE_LIMITED", "Too many invoice links were tried. Wait a few minutes and try again.");
    }
    std::optional<store::LinkRow> link;
    // A token of the wrong shape skips the hash and the query, but still counts as a miss below.
    if (looks_like_token(token)) link = store::find_link(db, sha256_hex(token));
    if (!link) {
        // Counted in a transaction of its own, which a refused change cannot
        // roll back; a clash with another instance's miss counts it again here.
        db::retry_conflicts([&] {
            db::Transaction tx(db);
            store::add_portal_miss(db, address, window);
            tx.commit();
        });
        return unavailable();
    }
    // An expired link was found, so it is refused without counting as a miss.
    if (!link_open(link->expires_at, now)) return unavailable();
    return *link;
}

// The invoice behind a live link, read in the caller's transaction.
Outcome<store::InvoiceRow> linked_invoice(db::Connection& db, const store::LinkRow& link) {
    auto invoice = store::find_invoice(db, link.workspace_id, link.invoice_id);
    // The state is checked at every use, not just when the link is made, so a link stops opening
    // as soon as its invoice is no longer issued, whatever time it has left.
    if (!invoice || invoice->issuance_state != IssuanceState::Issued) return unavailable();
    return std::move(*invoice);
}

}  // namespace

Outcome<std::string> make_link(db::Connection& db, const std::string& ws, const std::string& invoice_id, Seconds now) {
    db::Transaction tx(db);
    const auto invoice = store::find_invoice(db, ws, invoice_id);
    if (!invoice) return not_found("This invoice was not found.");
    if (invoice->issuance_state != IssuanceState::Issued) return conflict("A client link exists only for an issued invoice.");
    // Runs in the transaction that saw the invoice issued; the token is returned after the commit,
    // when its hash is already stored.
    auto token = replace_link(db, ws, *invoice, now);
    tx.commit();
    return token;
}

std::string replace_link(db::Connection& db, const std::string& ws, const store::InvoiceRow& invoice, Seconds now) {
    auto token = base64url(random_bytes(kTokenBytes));
    // Made at 1000000, the link expires at 1000000 + 604800 = 1604800: it opens at 1604799 and no
    // longer at 1604800.
    store::replace_link(db, ws, invoice.id, sha256_hex(token), now + kLinkLifetime, now);
    store::add_invoice_event(db, invoice.id, "client_link.created", invoice.revision, now);
    return token;
}

Outcome<View> open(db::Connection& db, const std::string& token, const std::string& address, Seconds now) {
    const auto link = find_live_link(db, token, address, now);
    if (!link) return std::unexpected(link.error());
    // One transaction covers all the reads below, so the invoice, its lines and its payments
    // belong together.
    db::Transaction read(db, false);
    auto invoice = linked_invoice(db, *link);
    if (!invoice) return std::unexpected(invoice.error());
    View view;
    view.workspace_id = link->workspace_id;
    view.invoice = std::move(*invoice);
    view.lines = store::invoice_lines(db, view.invoice.id);
    view.payments = store::invoice_payments(db, view.invoice.id);
    view.saved_method = store::find_profile(db, link->workspace_id, view.invoice.client_id);
    return view;
}

Outcome<std::optional<std::string>> set_up_card(db::Connection& db, const providers::ProviderFactory& providers,
                                                const std::string& token, bool accepted,
                                                const std::string& return_url, const std::string& address,
                                                Seconds now) {
    // Comes before the token is looked at, so a missing tick never counts as a miss.
    if (!accepted) return invalid("Tick the box to authorize future charges before saving a card.");
    const auto link = find_live_link(db, token, address, now);
    if (!link) return std::unexpected(link.error());
    std::optional<store::InvoiceRow> invoice;
    {
        // The block closes this transaction before the provider is called, so a slow answer holds
        // no transaction open.
        db::Transaction read(db, false);
        auto found = linked_invoice(db, *link);
        if (!found) return std::unexpected(found.error());
        invoice = std::move(*found);
    }
    const auto provider = providers(invoice->provider);
    const auto setup = provider->set_up_card(*invoice, return_url);
    if (setup.saved) {
        // The provider saved the card once; only its recording runs again on a clash.
        db::retry_conflicts([&] {
            db::Transaction tx(db);
            store::save_profile(db, link->workspace_id, *setup.saved, now);
            tx.commit();
        });
        // Success with an empty value means the card is saved and there is no page to open; the
        // next line returns a page when the provider hosts the form.
        return std::optional<std::string>();
    }
    if (setup.url) return setup.url;
    return api_error(502, "PROVIDER_UNAVAILABLE", "Card setup is not available right now. Try again later.");
}

Outcome<void> revoke_consent(db::Connection& db, const std::string& token, const std::string& address, Seconds now) {
    const auto link = find_live_link(db, token, address, now);
    if (!link) return std::unexpected(link.error());
    db::Transaction tx(db);
    const auto invoice = linked_invoice(db, *link);
    if (!invoice) return std::unexpected(invoice.error());
    // Consent is stored per client, not per invoice, so ending it through one link also holds for
    // the client's other invoices.
    store::set_profile_consent(db, link->workspace_id, invoice->client_id, false, now);
    tx.commit();
    return {};
}

Outcome<void> demo_pay(db::Connection& db, const std::string& token, const std::string& outcome,
                       const std::string& address, Seconds now) {
    const auto link = find_live_link(db, token, address, now);
    if (!link) return std::unexpected(link.error());
    db::Transaction tx(db);
    auto invoice = linked_invoice(db, *link);
    if (!invoice) return std::unexpected(invoice.error());
    // Keeps simulated payments off invoices that belong to a real provider.
    if (invoice->provider != Provider::Demo) return conflict("Simulated payments exist only for demo invoices.");
    if (billing::amount_due(invoice->total, invoice->paid_amount) == 0) {
        return api_error(409, "NOTHING_DUE", "Nothing is due on this invoice.");
    }
    if (outcome == "decline") {
        collections::record_failed_charge(db, link->workspace_id, *invoice, CollectionState::Failed, now);
    } else {
        store::PaymentRow payment;
        payment.amount = billing::amount_due(invoice->total, invoice->paid_amount);
        payment.provider = Provider::Demo;
        payment.received_at = now;
        // Returning before the commit drops the whole change when the payment is refused.
        if (auto ok = collections::record_payment(db, link->workspace_id, *invoice, payment, now); !ok) return ok;
    }
    tx.commit();
    return {};
}

}  // namespace kes::server::portal
