#include "storage/accounts_store.h"

#include "storage/entry_store.h"
#include "util/crypto.h"

namespace kes::server::store {

std::optional<CredentialRow> find_credential(db::Connection& db, const std::string& token_hash, Seconds now) {
    auto cur = db.query(
        "SELECT c.id, c.user_id, u.name, u.email, u.workspace_id, c.kind, c.scopes FROM credentials c "
        "JOIN users u ON u.id = c.user_id WHERE c.token_hash = ? AND c.revoked_at IS NULL AND c.expires_at > ?",
        token_hash, now);
    if (!cur.next()) return std::nullopt;
    return CredentialRow{cur.text(0), cur.text(1), cur.text(2), cur.text(3), cur.opt_text(4), cur.text(5), cur.text(6)};
}

std::string insert_credential(db::Connection& db, const NewCredential& c, Seconds now) {
    std::string id = new_uuid();
    db.exec("INSERT INTO credentials (id, user_id, kind, name, device_kind, token_hash, scopes, created_at, expires_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, c.user_id, c.kind, c.name, c.device_kind, c.token_hash, c.scopes, now, c.expires_at);
    return id;
}

bool revoke_credential(db::Connection& db, const std::string& user_id, const std::string& id, Seconds now) {
    return db.exec("UPDATE credentials SET revoked_at = ? WHERE id = ? AND user_id = ? AND kind = 'device' "
                   "AND revoked_at IS NULL",
                   now, id, user_id) > 0;
}

void revoke_credential_id(db::Connection& db, const std::string& id, Seconds now) {
    db.exec("UPDATE credentials SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", now, id);
}

void revoke_credential_by_hash(db::Connection& db, const std::string& token_hash, Seconds now) {
    db.exec("UPDATE credentials SET revoked_at = ? WHERE token_hash = ? AND revoked_at IS NULL", now, token_hash);
}

void revoke_all_credentials(db::Connection& db, const std::string& user_id, Seconds now) {
    db.exec("UPDATE credentials SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL", now, user_id);
}

std::vector<DeviceRow> list_devices(db::Connection& db, const std::string& user_id) {
    std::vector<DeviceRow> rows;
    auto cur = db.query(
        "SELECT id, name, scopes, expires_at, revoked_at FROM credentials WHERE user_id = ? AND kind = 'device' "
        "ORDER BY created_at DESC, id",
        user_id);
    while (cur.next()) rows.push_back({cur.text(0), cur.text(1), cur.text(2), cur.i64(3), cur.opt_i64(4)});
    return rows;
}

std::string insert_user(db::Connection& db, const std::string& email, const std::string& name,
                        const std::optional<std::string>& workspace_id, Seconds now) {
    std::string id = new_uuid();
    db.exec("INSERT INTO users (id, email, name, workspace_id, created_at) VALUES (?, ?, ?, ?, ?)", id, email, name,
            workspace_id, now);
    return id;
}

std::optional<std::string> find_user_by_email(db::Connection& db, const std::string& email) {
    auto cur = db.query("SELECT id FROM users WHERE email = ?", email);
    if (!cur.next()) return std::nullopt;
    return cur.text(0);
}

void set_user_workspace(db::Connection& db, const std::string& user_id, const std::string& workspace_id) {
    db.exec("UPDATE users SET workspace_id = ? WHERE id = ?", workspace_id, user_id);
}

std::optional<std::string> user_workspace(db::Connection& db, const std::string& user_id) {
    auto cur = db.query("SELECT workspace_id FROM users WHERE id = ?", user_id);
    if (!cur.next()) return std::nullopt;
    return cur.opt_text(0);
}

std::string insert_workspace(db::Connection& db, const WorkspaceRow& w, Seconds now) {
    std::string id = w.id.empty() ? new_uuid() : w.id;
    db.exec("INSERT INTO workspaces (id, name, mode, timezone, week_start, default_rate, cost_rate, target_rate, "
            "capacity_seconds, payment_terms, rounding_minutes, ai_enabled, digest_enabled, business_email, "
            "business_address, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, w.name, w.mode, w.timezone, w.week_start, w.default_rate, w.cost_rate, w.target_rate,
            w.capacity_seconds, w.payment_terms, w.rounding_minutes, w.ai_enabled, w.digest_enabled,
            w.business_email, w.business_address, now);
    return id;
}

void update_workspace(db::Connection& db, const WorkspaceRow& w) {
    const auto before = find_workspace(db, w.id);
    db.exec("UPDATE workspaces SET name = ?, timezone = ?, week_start = ?, default_rate = ?, cost_rate = ?, "
            "target_rate = ?, capacity_seconds = ?, payment_terms = ?, rounding_minutes = ?, ai_enabled = ?, "
            "digest_enabled = ?, business_email = ?, business_address = ? WHERE id = ?",
            w.name, w.timezone, w.week_start, w.default_rate, w.cost_rate, w.target_rate, w.capacity_seconds,
            w.payment_terms, w.rounding_minutes, w.ai_enabled, w.digest_enabled, w.business_email,
            w.business_address, w.id);
    // Unbilled values round each entry to the workspace's increment.
    if (before && before->rounding_minutes != w.rounding_minutes) rebuild_project_totals(db, w.id);
}

std::optional<WorkspaceRow> find_workspace(db::Connection& db, const std::string& id) {
    auto cur = db.query(
        "SELECT id, name, mode, timezone, week_start, default_rate, cost_rate, target_rate, capacity_seconds, "
        "payment_terms, rounding_minutes, ai_enabled, digest_enabled, business_email, business_address "
        "FROM workspaces WHERE id = ?",
        id);
    if (!cur.next()) return std::nullopt;
    WorkspaceRow w;
    w.id = cur.text(0);
    w.name = cur.text(1);
    w.mode = cur.text(2);
    w.timezone = cur.text(3);
    w.week_start = cur.i64(4);
    w.default_rate = cur.i64(5);
    w.cost_rate = cur.opt_i64(6);
    w.target_rate = cur.opt_i64(7);
    w.capacity_seconds = cur.opt_i64(8);
    w.payment_terms = cur.i64(9);
    w.rounding_minutes = cur.i64(10);
    w.ai_enabled = cur.boolean(11);
    w.digest_enabled = cur.boolean(12);
    w.business_email = cur.text(13);
    w.business_address = cur.text(14);
    return w;
}

void insert_sign_in_link(db::Connection& db, const std::string& token_hash, const SignInLink& link, Seconds now,
                         Seconds expires_at) {
    db.exec("INSERT INTO sign_in_links (id, email, token_hash, callback_url, new_user_callback_url, created_at, "
            "expires_at) VALUES (?, ?, ?, ?, ?, ?, ?)",
            new_uuid(), link.email, token_hash, link.callback_url, link.new_user_callback_url, now, expires_at);
}

std::optional<SignInLink> use_sign_in_link(db::Connection& db, const std::string& token_hash, Seconds now) {
    std::optional<SignInLink> link;
    {
        auto cur = db.query(
            "SELECT email, callback_url, new_user_callback_url FROM sign_in_links WHERE token_hash = ? "
            "AND used_at IS NULL AND expires_at > ?",
            token_hash, now);
        if (cur.next()) link = SignInLink{cur.text(0), cur.text(1), cur.text(2)};
    }
    if (link && db.exec("UPDATE sign_in_links SET used_at = ? WHERE token_hash = ? AND used_at IS NULL", now,
                        token_hash) == 0) {
        return std::nullopt;
    }
    return link;
}

void insert_delivery(db::Connection& db, const std::optional<std::string>& workspace_id,
                     const std::optional<std::string>& user_id, const std::string& kind, const std::string& recipient,
                     const std::string& subject, const std::string& state, Seconds now) {
    db.exec("INSERT INTO deliveries (id, workspace_id, user_id, kind, recipient, subject, state, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            new_uuid(), workspace_id, user_id, kind, recipient, subject, state, now);
}

std::vector<DeliveryRow> list_deliveries(db::Connection& db, const std::string& workspace_id,
                                         const std::string& user_id) {
    std::vector<DeliveryRow> rows;
    auto cur = db.query(
        "SELECT id, kind, state, error_code, created_at FROM deliveries WHERE workspace_id = ? OR user_id = ? "
        "ORDER BY created_at DESC, id LIMIT 100",
        workspace_id, user_id);
    while (cur.next()) rows.push_back({cur.text(0), cur.text(1), cur.text(2), cur.opt_text(3), cur.i64(4)});
    return rows;
}

}  // namespace kes::server::store
