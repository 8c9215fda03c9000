#include "storage/delivery_store.h"

namespace kes::server::store {

std::optional<DeliveryRecord> find_delivery(db::Connection& db, const std::string& workspace_id,
                                            const std::string& user_id, const std::string& id) {
    auto cur = db.query("SELECT id, kind, recipient, subject, state FROM deliveries "
                        "WHERE id = ? AND (workspace_id = ? OR user_id = ?)",
                        id, workspace_id, user_id);
    if (!cur.next()) return std::nullopt;
    return DeliveryRecord{cur.text(0), cur.text(1), cur.text(2), cur.text(3), cur.text(4)};
}

void set_delivery_state(db::Connection& db, const std::string& id, const std::string& state,
                        const std::optional<std::string>& error_code) {
    db.exec("UPDATE deliveries SET state = ?, error_code = ? WHERE id = ?", state, error_code, id);
}

void claim_sign_in_deliveries(db::Connection& db, const std::string& user_id, const std::string& email) {
    db.exec("UPDATE deliveries SET user_id = ? WHERE user_id IS NULL AND kind = 'sign_in_link' AND recipient = ?",
            user_id, email);
}

}  // namespace kes::server::store
