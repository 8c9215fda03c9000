/*
 * Finds, updates and reassigns rows of the deliveries table, which can be tied to a workspace, a
 * user or both.
 */
#include "storage/delivery_store.h"

#include "db/columns.h"

namespace kes::server::store {
namespace {

constexpr db::Columns kDeliveryRecordColumns{
    db::column("id", &DeliveryRecord::id),
    db::column("kind", &DeliveryRecord::kind),
    db::column("recipient", &DeliveryRecord::recipient),
    db::column("subject", &DeliveryRecord::subject),
    db::column("state", &DeliveryRecord::state),
};

}  // namespace

// The parentheses matter: without them AND binds first, and any delivery of the user would match
// whatever its id.
std::optional<DeliveryRecord> find_delivery(db::Connection& db, const std::string& workspace_id,
                                            const std::string& user_id, const std::string& id) {
    static const std::string sql = "SELECT " + kDeliveryRecordColumns.list() +
                                   " FROM deliveries WHERE id = ? AND (workspace_id = ? OR user_id = ?)";
    auto cur = db.query(sql, id, workspace_id, user_id);
    if (!cur.next()) return std::nullopt;
    return kDeliveryRecordColumns.read(cur);
}

// Writes the error code on every call, so passing none clears the one left by an earlier failure.
void set_delivery_state(db::Connection& db, const std::string& id, const std::string& state,
                        const std::optional<std::string>& error_code) {
    db.exec("UPDATE deliveries SET state = ?, error_code = ? WHERE id = ?", state, error_code, id);
}

// Rows that already have a user are left alone, so repeating the call changes nothing more.
void claim_sign_in_deliveries(db::Connection& db, const std::string& user_id, const std::string& email) {
    db.exec("UPDATE deliveries SET user_id = ? WHERE user_id IS NULL AND kind = 'sign_in_link' AND recipient = ?",
            user_id, email);
}

}  // namespace kes::server::store
