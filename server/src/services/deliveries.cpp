/*
 * Lists delivery and webhook records as JSON and moves a delivery between states. Each change of
 * state commits in its own transaction, so these calls do not belong inside a caller's open one. A
 * retry sends its line to the callback only once the new state is stored.
 */
#include "services/deliveries.h"

#include "storage/accounts_store.h"
#include "storage/delivery_store.h"
#include "storage/payment_store.h"

namespace kes::server::deliveries {

Json operations(db::Connection& db, const std::string& workspace_id, const std::string& user_id) {
    Json delivery = Json::array();
    for (const auto& d : store::list_deliveries(db, workspace_id, user_id)) {
        delivery.push_back({{"id", d.id},
                            {"kind", d.kind},
                            {"state", d.state},
                            {"error_code", d.error_code ? Json(*d.error_code) : Json()},
                            {"created_at", format_timestamp(d.created_at)}});
    }
    Json webhooks = Json::array();
    // Webhook events are looked up by workspace alone, while deliveries also depend on the user.
    for (const auto& w : store::workspace_webhooks(db, workspace_id)) {
        webhooks.push_back({{"id", w.id},
                            {"event_type", w.event_type},
                            {"state", w.state},
                            {"error_code", w.error_code ? Json(*w.error_code) : Json()},
                            {"created_at", format_timestamp(w.created_at)}});
    }
    return Json{{"delivery", delivery}, {"webhooks", webhooks}};
}

Outcome<void> retry(db::Connection& db, const std::string& workspace_id, const std::string& user_id,
                    const std::string& id, const std::function<void(const std::string&)>& outbox) {
    db::Transaction tx(db);
    // The lookup and the state check share the transaction with the update; both refusals return
    // without a commit, so nothing changes.
    const auto delivery = store::find_delivery(db, workspace_id, user_id, id);
    if (!delivery) return not_found("This delivery was not found.");
    if (delivery->state != "failed") return conflict("Only a failed delivery can be retried.");
    // Clears the old error code along with the state. A second retry then finds "outbox" and is
    // refused.
    store::set_delivery_state(db, id, "outbox", std::nullopt);
    tx.commit();
    // Runs after the commit, so a failed commit that throws leaves no line for a retry that was
    // not recorded.
    outbox("outbox " + delivery->kind + " to " + delivery->recipient + ": " + delivery->subject + " (retry of " +
           delivery->id + ")");
    return {};
}

void record_sending(db::Connection& db, const std::string& id, const std::string& state,
                    const std::optional<std::string>& error_code) {
    db::Transaction tx(db);
    store::set_delivery_state(db, id, state, error_code);
    tx.commit();
}

}  // namespace kes::server::deliveries
