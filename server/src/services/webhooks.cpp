/*
 * Takes in payment provider events and applies them to the invoice named in their metadata.
 * `receive` checks the signature, parses the payload, fetches a saved card if the event needs one,
 * then opens a transaction that stores the event, runs `apply` and saves the state it ended in.
 * The insert comes before `apply` because it is what stops a repeated event. The small readers at
 * the top turn absent or mistyped fields into empty values, so odd payloads end in a state rather
 * than an exception.
 */
#include "services/webhooks.h"

#include "billing/collection.h"
#include "providers/stripe_api.h"
#include "providers/webhook_signature.h"
#include "services/collections.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"

namespace kes::server::webhooks {
namespace {

// A missing key, a value that is not a string and an object that is not one all give an empty
// string, which callers test as absent.
std::string text(const Json& object, const char* key) {
    if (!object.is_object()) return {};
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Only integers are accepted; a fraction or a number written as a string reads as 0.
std::int64_t amount(const Json& object, const char* key) {
    if (!object.is_object()) return 0;
    const auto found = object.find(key);
    return found != object.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

std::string metadata(const Json& object, const char* key) {
    return object.is_object() ? text(object.value("metadata", Json::object()), key) : std::string();
}

// The saved card of a completed setup session: read from the provider before
// the transaction, since it is a network call.
std::optional<store::ProfileRow> card_of(const providers::ProviderSettings& settings, const Json& session) {
    // Every early return here yields no card, which `apply` later turns into a failed event.
    const auto setup_intent = text(session, "setup_intent");
    if (setup_intent.empty()) return std::nullopt;
    const providers::StripeApi api(settings);
    const auto intent = api.get("/v1/setup_intents/" + setup_intent + "?expand[]=payment_method");
    if (!intent.ok()) return std::nullopt;
    const auto method = intent.body.value("payment_method", Json::object());
    store::ProfileRow profile;
    profile.client_id = metadata(session, "client_id");
    // The request asks for the payment method to be expanded into an object. If it comes back as a
    // plain id or null, the suffix stays empty and the check below rejects it.
    profile.card_suffix = method.is_object() ? text(method.value("card", Json::object()), "last4") : "";
    profile.consent = true;
    profile.terms = metadata(session, "terms");
    profile.provider_customer = text(session, "customer");
    profile.provider_method = text(method, "id");
    // Client, card digits and method id are all required. An empty customer or terms value does
    // not stop the profile.
    if (profile.client_id.empty() || profile.card_suffix.empty() || profile.provider_method->empty()) {
        return std::nullopt;
    }
    return profile;
}

// A refund or dispute of the provider's charge `object`.
store::AdjustmentRow adjustment(const store::InvoiceRow& invoice, const Json& object, AdjustmentKind kind,
                                std::int64_t cents, Seconds now) {
    store::AdjustmentRow row;
    // The provider's own id serves as the row's id and its reference. For refunds that is the
    // charge's id, so later refunds on one charge carry the same id.
    row.id = text(object, "id");
    row.invoice_id = invoice.id;
    row.kind = kind;
    row.amount = cents;
    row.reason = row.kind == AdjustmentKind::Refund ? "Refunded by the provider" : "Disputed by the cardholder";
    row.provider_ref = row.id;
    row.created_at = now;
    return row;
}

// Applies the event to its invoice; the state the event ends in.
WebhookState apply(db::Connection& db, const std::string& ws, const std::string& type, const Json& object,
                  const std::optional<store::ProfileRow>& card, Seconds now) {
    // Every event type needs an invoice, a completed checkout included; without one nothing is
    // changed.
    auto invoice = store::find_invoice(db, ws, metadata(object, "invoice_id"));
    if (!invoice) return WebhookState::Ignored;
    if (type == "invoice.paid" || type == "payment_intent.succeeded") {
        const auto operation = metadata(object, "operation_id");
        if (!operation.empty()) {
            for (const auto& op : store::invoice_operations(db, invoice->id)) {
                // Only an operation still waiting to be reconciled is settled, so one that already
                // has a result keeps it.
                if (op.id == operation && op.state == OperationState::Reconcile) store::settle_operation(db, op.id, OperationState::Succeeded, std::nullopt, now);
            }
        }
        store::PaymentRow payment;
        // The two event types carry the amount received under different keys.
        payment.amount = amount(object, type == "invoice.paid" ? "amount_paid" : "amount_received");
        payment.provider = invoice->provider;
        payment.provider_ref = text(object, "id");
        payment.received_at = now;
        const auto recorded = collections::record_payment(db, ws, *invoice, payment, now);
        return recorded ? WebhookState::Applied : WebhookState::Ignored;
    }
    if (type == "payment_intent.payment_failed") {
        const auto operation = metadata(object, "operation_id");
        for (const auto& op : store::invoice_operations(db, invoice->id)) {
            // The state check keeps a late failure from overwriting an operation that already
            // succeeded.
            if (op.id == operation && op.state == OperationState::Reconcile) store::settle_operation(db, op.id, OperationState::Failed, "payment_failed", now);
        }
        collections::record_failed_charge(db, ws, *invoice, CollectionState::Failed, now);
        return WebhookState::Applied;
    }
    if (type == "checkout.session.completed") {
        // The card was read by `receive` before the transaction began; this is the only branch
        // that can end as failed.
        if (!card) return WebhookState::Failed;
        store::save_profile(db, ws, *card, now);
        return WebhookState::Applied;
    }
    if (type == "charge.refunded") {
        // The charge reports the running total refunded on it: only the growth since the last event is new.
        const auto refund = adjustment(*invoice, object, AdjustmentKind::Refund, amount(object, "amount_refunded"), now);
        // When the refunded total has not grown, the function leaves here, so a repeat adds no
        // second invoice event.
        if (refund.id.empty() || store::raise_refund(db, ws, refund) == 0) return WebhookState::Ignored;
        // A disputed invoice stays disputed when a refund arrives. Otherwise the state is worked
        // out from the refunds read back from the store, which is why the refund is raised first.
        if (invoice->collection_state != CollectionState::Disputed) {
            invoice->collection_state =
                billing::collection_after(invoice->total, invoice->paid_amount, store::invoice_refunded(db, invoice->id));
        }
        store::update_invoice(db, ws, *invoice, now);
        store::add_invoice_event(db, invoice->id, "payment.refunded", invoice->revision, now);
        return WebhookState::Applied;
    }
    if (type == "charge.dispute.created") {
        // If the dispute could not be inserted, the invoice and its events are left as they are.
        if (!store::insert_adjustment(db, ws, adjustment(*invoice, object, AdjustmentKind::Dispute, amount(object, "amount"), now))) {
            return WebhookState::Ignored;
        }
        invoice->collection_state = CollectionState::Disputed;
        store::update_invoice(db, ws, *invoice, now);
        store::add_invoice_event(db, invoice->id, "payment.disputed", invoice->revision, now);
        return WebhookState::Applied;
    }
    return WebhookState::Ignored;
}

}  // namespace

Outcome<void> receive(db::Connection& db, const providers::ProviderSettings& settings, const std::string& payload,
                      const std::string& signature, Seconds now) {
    if (!providers::valid_signature(signature, payload, settings.webhook_secret, now)) {
        return api_error(400, "SIGNATURE_INVALID", "The webhook signature is missing or does not match.");
    }
    // Parsing is told not to throw. Bad JSON gives a value that is not an object, so `id` and
    // `type` read as empty and the event is refused below.
    const auto event = Json::parse(payload, nullptr, false);
    const auto id = text(event, "id");
    const auto type = text(event, "type");
    if (id.empty() || type.empty()) return invalid("A webhook event needs its id and type.");
    // A non-empty id proves that the event is an object, so looking up a key in it is valid.
    const auto data = event.find("data");
    if (data == event.end() || !data->is_object() || !data->contains("object") || !(*data)["object"].is_object()) {
        // Signed but unreadable: kept as failed, where the connected account's workspace can see it.
        db::Transaction tx(db);
        const auto account = text(event, "account");
        const auto ws = account.empty() ? std::nullopt : store::account_workspace(db, account);
        if (store::insert_webhook(db, {id, ws, type, WebhookState::Failed, "malformed_event", now})) tx.commit();
        return invalid("A webhook event needs its data object.");
    }
    const auto& object = (*data)["object"];
    std::optional<store::ProfileRow> card;
    if (type == "checkout.session.completed" && text(object, "mode") == "setup") card = card_of(settings, object);

    db::Transaction tx(db);
    // The workspace comes from the invoice. When none is found the event is still stored, without
    // a workspace, and marked ignored.
    const auto ws = store::invoice_workspace(db, metadata(object, "invoice_id"));
    store::WebhookRow row{id, ws, type, WebhookState::Received, std::nullopt, now};
    // A repeat returns success, so the sender gets no error for an event that is already recorded.
    if (!store::insert_webhook(db, row)) return {};  // seen before: applied then
    const auto state = ws ? apply(db, *ws, type, object, card, now) : WebhookState::Ignored;
    // The reason can be fixed because an unreadable card is the only failure `apply` reports.
    store::set_webhook_state(db, id, state, state == WebhookState::Failed ? std::optional<std::string>("card_unreadable") : std::nullopt);
    tx.commit();
    return {};
}

}  // namespace kes::server::webhooks
