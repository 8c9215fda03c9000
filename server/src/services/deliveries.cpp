#include "services/deliveries.h"

#include "storage/delivery_store.h"

namespace kes::server::deliveries {

Outcome<void> retry(db::Connection& db, const std::string& workspace_id, const std::string& user_id,
                    const std::string& id, const std::function<void(const std::string&)>& outbox) {
    db::Transaction tx(db);
    const auto delivery = store::find_delivery(db, workspace_id, user_id, id);
    if (!delivery) return not_found("This delivery was not found.");
    if (delivery->state != "failed") return conflict("Only a failed delivery can be retried.");
    store::set_delivery_state(db, id, "outbox", std::nullopt);
    tx.commit();
    outbox("outbox " + delivery->kind + " to " + delivery->recipient + ": " + delivery->subject + " (retry of " +
           delivery->id + ")");
    return {};
}

}  // namespace kes::server::deliveries
