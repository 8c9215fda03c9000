/*
 * Sends mail and keeps a record of how each delivery went, lists those records with the
 * workspace's webhooks, and retries failed ones. Sending happens outside any transaction opened
 * here, because mail cannot be rolled back and a slow server would hold the database. A retry
 * therefore works in three steps: rebuild and claim in one transaction, send, then record the
 * result in another. The message is made again from current data, not from a stored copy.
 */
#include "services/deliveries.h"

#include <variant>

#include "services/digests.h"
#include "services/issuance.h"
#include "storage/accounts_store.h"
#include "storage/delivery_store.h"
#include "storage/payment_store.h"
#include "storage/invoice_store.h"

namespace kes::server::deliveries {
namespace {

Json delivery_json(const std::string& id, DeliveryKind kind, DeliveryState state,
                   const std::optional<std::string>& error_code, Seconds created_at) {
    return {{"id", id},
            {"kind", kind},
            {"state", state},
            {"error_code", error_code ? Json(*error_code) : Json()},
            {"created_at", format_timestamp(created_at)}};
}

// What a failed delivery carried, read again in the retry's transaction; an
// invoice's PDF is rendered only after that has committed.
using Rebuilt = std::variant<mail::MailMessage, issuance::InvoiceMail>;

// Each kind is rebuilt from its own source, and a kind whose ids are missing falls through to the
// final refusal.
Outcome<Rebuilt> rebuild(db::Connection& db, const store::DeliveryRecord& delivery, Seconds now) {
    if (delivery.kind == DeliveryKind::SignInLink) {
        return conflict("A sign-in link is never sent twice. Ask for a new link on the sign-in page.");
    }
    if (delivery.kind == DeliveryKind::Invoice && delivery.invoice_id && delivery.workspace_id) {
        auto invoice = store::find_invoice(db, *delivery.workspace_id, *delivery.invoice_id);
        // The invoice may have changed since the failed attempt, so its state is checked again.
        if (!invoice || invoice->issuance_state != IssuanceState::Issued) return conflict("This invoice is no longer issued.");
        return Rebuilt(issuance::prepare_invoice_mail(db, *delivery.workspace_id, *invoice, now));
    }
    if (delivery.kind == DeliveryKind::Digest && delivery.workspace_id) {
        // Composed for the present moment, so it can differ from the digest that failed, or have
        // nothing left to say.
        auto message = digests::compose(db, *delivery.workspace_id, now);
        if (!message) return conflict("Nothing needs attention now, so there is no digest to send.");
        message->to = delivery.recipient;
        return Rebuilt(std::move(*message));
    }
    return conflict("This delivery cannot be sent again.");
}

}  // namespace

// The user's id narrows the deliveries but not the webhooks, which are listed for the whole
// workspace.
Json operations(db::Connection& db, const std::string& workspace_id, const std::string& user_id) {
    Json delivery = Json::array();
    for (const auto& d : store::list_deliveries(db, workspace_id, user_id)) {
        delivery.push_back(delivery_json(d.id, d.kind, d.state, d.error_code, d.created_at));
    }
    Json webhooks = Json::array();
    for (const auto& w : store::workspace_webhooks(db, workspace_id)) {
        webhooks.push_back({{"id", w.id},
                            {"event_type", w.event_type},
                            {"state", w.state},
                            {"error_code", w.error_code ? Json(*w.error_code) : Json()},
                            {"created_at", format_timestamp(w.created_at)}});
    }
    return Json{{"delivery", delivery}, {"webhooks", webhooks}};
}

// Expects the delivery record to exist already, and returns the mailer's own result once the state
// is stored.
kes::Result<void> deliver(db::Connection& db, const mail::Mailer& mailer, const std::string& delivery_id,
                          const mail::MailMessage& message, Seconds now,
                          const std::function<void(const std::string&)>& log) {
    auto sent = mailer.send(message);
    if (!sent) log("mail of delivery " + delivery_id + " failed: " + sent.error());
    // Without a transport, an accepted message counts as Outbox and not Sent, since it did not
    // leave for a mail server.
    const auto state = !sent                     ? DeliveryState::Failed
                       : mailer.has_transport() ? DeliveryState::Sent
                                                : DeliveryState::Outbox;
    // The mail went (or failed) once; only its recording runs again on a clash,
    // so the request never reaches a retry that would send it twice.
    db::retry_conflicts([&] {
        // State and timeline event are committed together, and a repeated run starts both afresh.
        // The event goes only to deliveries tied to an invoice, named after the state and carrying
        // the invoice's current revision.
        db::Transaction tx(db);
        store::set_delivery_state(db, delivery_id, state,
                                  sent ? std::nullopt : std::optional<std::string>("MAIL_FAILED"));
        const auto delivery = store::find_delivery_by_id(db, delivery_id);
        if (delivery && delivery->invoice_id && delivery->workspace_id) {
            if (const auto invoice = store::find_invoice(db, *delivery->workspace_id, *delivery->invoice_id)) {
                store::add_invoice_event(db, invoice->id, "email." + std::string(word(state)), invoice->revision,
                                         now);
            }
        }
        tx.commit();
    });
    return sent;
}

Outcome<Json> retry(db::Connection& db, const mail::Mailer& mailer, const std::string& app_url,
                    const std::string& workspace_id, const std::string& user_id, const std::string& id, Seconds now,
                    const std::function<void(const std::string&)>& log) {
    // Declared outside the block because the message is built and sent after the transaction has
    // ended.
    std::optional<Rebuilt> rebuilt;
    store::DeliveryRecord delivery;
    {
        db::Transaction tx(db);
        auto found = store::find_delivery(db, workspace_id, user_id, id);
        if (!found) return not_found("This delivery was not found.");
        if (found->state != DeliveryState::Failed) return conflict("Only a failed delivery can be retried.");
        // Rebuilding comes before the claim, so a refusal returns with the delivery still marked
        // failed and open to another try.
        auto read = rebuild(db, *found, now);
        if (!read) return std::unexpected(read.error());
        // The claim can still fail after the check above; only the request that wins it goes on to
        // send. It is committed before sending, so that other requests see it.
        if (!store::claim_failed_delivery(db, id)) return conflict("Only a failed delivery can be retried.");
        tx.commit();
        rebuilt = std::move(*read);
        delivery = std::move(*found);
    }
    // An invoice mail is still only data here; invoice_message turns it into the finished message,
    // PDF included, now that no transaction is open.
    auto message = std::holds_alternative<issuance::InvoiceMail>(*rebuilt)
                       ? issuance::invoice_message(std::get<issuance::InvoiceMail>(*rebuilt), app_url)
                       : std::get<mail::MailMessage>(std::move(*rebuilt));
    // The retry goes to the address on the delivery record, even if the client's address has
    // changed since.
    message.to = delivery.recipient;
    const auto sent = deliver(db, mailer, id, message, now, log);
    // deliver has already stored the failed state, so the delivery can be retried again.
    if (!sent) {
        return api_error(502, "MAIL_FAILED", "The mail server did not take the message. Try again later.");
    }
    // A failed send has returned above, so the state follows from the transport alone, by the same
    // choice deliver made.
    return delivery_json(id, delivery.kind, mailer.has_transport() ? DeliveryState::Sent : DeliveryState::Outbox, std::nullopt,
                         delivery.created_at);
}

}  // namespace kes::server::deliveries
