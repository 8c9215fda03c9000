/*
 * Looks up deliveries and moves them between states, and hands out claims that only one caller can
 * win. The two claims put the test and the write in a single statement and read the affected row
 * count as the answer, so no separate check can go stale in between. A retry is meant to claim the
 * failed row first and record the outcome through set_delivery_state afterwards.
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
    db::column("workspace_id", &DeliveryRecord::workspace_id),
    db::column("invoice_id", &DeliveryRecord::invoice_id),
    db::column("error_code", &DeliveryRecord::error_code),
    db::column("created_at", &DeliveryRecord::created_at),
};

constexpr db::Columns kDigestCandidateColumns{
    db::column("id", &DigestCandidate::workspace_id),
    db::column("timezone", &DigestCandidate::timezone),
};

}  // namespace

std::optional<DeliveryRecord> find_delivery(db::Connection& db, const std::string& workspace_id,
                                            const std::string& user_id, const std::string& id) {
    // The parentheses matter: AND binds tighter than OR, so without them the user's other
    // deliveries would match whatever the id.
    static const std::string sql = "SELECT " + kDeliveryRecordColumns.list() +
                                   " FROM deliveries WHERE id = ? AND (workspace_id = ? OR user_id = ?)";
    auto cur = db.query(sql, id, workspace_id, user_id);
    if (!cur.next()) return std::nullopt;
    return kDeliveryRecordColumns.read(cur);
}

// Applies no workspace or user condition, so use it only where the right to see the delivery is
// already settled.
std::optional<DeliveryRecord> find_delivery_by_id(db::Connection& db, const std::string& id) {
    static const std::string sql = "SELECT " + kDeliveryRecordColumns.list() + " FROM deliveries WHERE id = ?";
    auto cur = db.query(sql, id);
    if (!cur.next()) return std::nullopt;
    return kDeliveryRecordColumns.read(cur);
}

void set_delivery_invoice(db::Connection& db, const std::string& id, const std::string& invoice_id) {
    db.exec("UPDATE deliveries SET invoice_id = ? WHERE id = ?", invoice_id, id);
}

bool claim_failed_delivery(db::Connection& db, const std::string& id) {
    // The old error is cleared with the same write, so a row in sending does not show the previous
    // failure.
    return db.exec("UPDATE deliveries SET state = 'sending', error_code = NULL WHERE id = ? AND state = 'failed'",
                   id) > 0;
}

void set_delivery_state(db::Connection& db, const std::string& id, DeliveryState state,
                        const std::optional<std::string>& error_code) {
    // Writes unconditionally, whatever the current state, and replaces the error code too; an
    // empty optional drops the old one.
    db.exec("UPDATE deliveries SET state = ?, error_code = ? WHERE id = ?", state, error_code, id);
}

void claim_sign_in_deliveries(db::Connection& db, const std::string& user_id, const std::string& email) {
    // Rows that already have a user are left alone, so repeating the call changes nothing more.
    db.exec("UPDATE deliveries SET user_id = ? WHERE user_id IS NULL AND kind = 'sign_in_link' AND recipient = ?",
            user_id, email);
}

bool claim_digest_day(db::Connection& db, const std::string& workspace_id, const std::string& day, Seconds now) {
    // A second claim hits the conflict, inserts no row and so returns false. This depends on
    // workspace_id and day being unique together in the table.
    return db.exec("INSERT INTO digest_days (workspace_id, day, claimed_at) VALUES (?, ?, ?) "
                   "ON CONFLICT (workspace_id, day) DO NOTHING",
                   workspace_id, day, now) > 0;
}

std::vector<DigestCandidate> digest_workspaces(db::Connection& db) {
    static const std::string sql =
        "SELECT " + kDigestCandidateColumns.list() + " FROM workspaces WHERE digest_enabled = 1 ORDER BY id";
    std::vector<DigestCandidate> rows;
    auto cur = db.query(sql);
    while (cur.next()) rows.push_back(kDigestCandidateColumns.read(cur));
    return rows;
}

}  // namespace kes::server::store
