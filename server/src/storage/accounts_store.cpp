#include "storage/accounts_store.h"

#include "db/columns.h"
#include "util/crypto.h"

namespace kes::server::store {
namespace {

// A credential with its user (aliases c and u).
constexpr db::Columns kCredentialColumns{
    db::column("c.id", &CredentialRow::id),
    db::column("c.user_id", &CredentialRow::user_id),
    db::column("u.name", &CredentialRow::user_name),
    db::column("u.email", &CredentialRow::email),
    db::column("u.workspace_id", &CredentialRow::workspace_id),
    db::column("c.kind", &CredentialRow::kind),
    db::column("c.scopes", &CredentialRow::scopes),
    db::column("c.signed_in_at", &CredentialRow::signed_in_at),
};

constexpr db::Columns kNewCredentialColumns{
    db::column("user_id", &NewCredential::user_id),
    db::column("kind", &NewCredential::kind),
    db::column("name", &NewCredential::name),
    db::column("device_kind", &NewCredential::device_kind),
    db::column("token_hash", &NewCredential::token_hash),
    db::column("scopes", &NewCredential::scopes),
    db::column("expires_at", &NewCredential::expires_at),
    db::column("signed_in_at", &NewCredential::signed_in_at),
};

// Devices are credential rows of kind "device". The token hash is left out, so listing devices
// does not read it.
constexpr db::Columns kDeviceColumns{
    db::column("id", &DeviceRow::id),
    db::column("name", &DeviceRow::name),
    db::column("scopes", &DeviceRow::scopes),
    db::column("expires_at", &DeviceRow::expires_at),
    db::column("revoked_at", &DeviceRow::revoked_at),
};

// What update_workspace writes: the settings, not the id or mode.
constexpr db::Columns kWorkspaceFields{
    db::column("name", &WorkspaceRow::name),
    db::column("timezone", &WorkspaceRow::timezone),
    db::column("week_start", &WorkspaceRow::week_start),
    db::column("default_rate", &WorkspaceRow::default_rate),
    db::column("cost_rate", &WorkspaceRow::cost_rate),
    db::column("target_rate", &WorkspaceRow::target_rate),
    db::column("capacity_seconds", &WorkspaceRow::capacity_seconds),
    db::column("payment_terms", &WorkspaceRow::payment_terms),
    db::column("rounding_minutes", &WorkspaceRow::rounding_minutes),
    db::column("ai_enabled", &WorkspaceRow::ai_enabled),
    db::column("digest_enabled", &WorkspaceRow::digest_enabled),
    db::column("business_email", &WorkspaceRow::business_email),
    db::column("business_address", &WorkspaceRow::business_address),
};
constexpr auto kWorkspaceColumns =
    db::Columns{db::column("id", &WorkspaceRow::id), db::column("mode", &WorkspaceRow::mode)} + kWorkspaceFields;

// The token hash and the times are not part of the link as callers see it; insert_sign_in_link
// writes them separately.
constexpr db::Columns kSignInLinkColumns{
    db::column("email", &SignInLink::email),
    db::column("callback_url", &SignInLink::callback_url),
    db::column("new_user_callback_url", &SignInLink::new_user_callback_url),
};

// A reduced view: recipient and subject are stored by insert_delivery but not read back here.
constexpr db::Columns kDeliveryColumns{
    db::column("id", &DeliveryRow::id),
    db::column("kind", &DeliveryRow::kind),
    db::column("state", &DeliveryRow::state),
    db::column("error_code", &DeliveryRow::error_code),
    db::column("created_at", &DeliveryRow::created_at),
};

}  // namespace

// An unknown, revoked or expired token gives the same empty result, so callers cannot tell them
// apart. The expiry is exclusive: with expires_at 1000 the credential works at 999 and no longer
// at 1000.
std::optional<CredentialRow> find_credential(db::Connection& db, const std::string& token_hash, Seconds now) {
    static const std::string sql =
        "SELECT " + kCredentialColumns.list() +
        " FROM credentials c JOIN users u ON u.id = c.user_id WHERE c.token_hash = ? AND c.revoked_at IS NULL "
        "AND c.expires_at > ?";
    auto cur = db.query(sql, token_hash, now);
    if (!cur.next()) return std::nullopt;
    return kCredentialColumns.read(cur);
}

std::string insert_credential(db::Connection& db, const NewCredential& c, Seconds now) {
    static const std::string sql = kNewCredentialColumns.insert_sql("credentials", "id, created_at");
    std::string id = new_uuid();
    // Values are bound by position: first the id and creation time named in the insert above, then
    // the table's columns in their order.
    db.exec(sql, id, now, kNewCredentialColumns.values(c));
    return id;
}

// True only if this call revoked the device. Another user's device, a credential of another kind
// and one already revoked all give false.
bool revoke_credential(db::Connection& db, const std::string& user_id, const std::string& id, Seconds now) {
    return db.exec("UPDATE credentials SET revoked_at = ? WHERE id = ? AND user_id = ? AND kind = 'device' "
                   "AND revoked_at IS NULL",
                   now, id, user_id) > 0;
}

// Unlike revoke_credential this checks neither owner nor kind, so the caller must know the id is
// the right one. A repeat keeps the first revocation time.
void revoke_credential_id(db::Connection& db, const std::string& id, Seconds now) {
    db.exec("UPDATE credentials SET revoked_at = ? WHERE id = ? AND revoked_at IS NULL", now, id);
}

// For a caller that holds the token's hash and not the credential's id; an unknown hash changes
// nothing and is not reported.
void revoke_credential_by_hash(db::Connection& db, const std::string& token_hash, Seconds now) {
    db.exec("UPDATE credentials SET revoked_at = ? WHERE token_hash = ? AND revoked_at IS NULL", now, token_hash);
}

// Covers credentials of every kind, devices included. Those revoked earlier keep their original
// time.
void revoke_all_credentials(db::Connection& db, const std::string& user_id, Seconds now) {
    db.exec("UPDATE credentials SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL", now, user_id);
}

std::vector<DeviceRow> list_devices(db::Connection& db, const std::string& user_id) {
    static const std::string sql = "SELECT " + kDeviceColumns.list() +
                                   " FROM credentials WHERE user_id = ? AND kind = 'device' ORDER BY created_at DESC, id";
    auto cur = db.query(sql, user_id);
    return kDeviceColumns.read_all(cur);
}

// A user may be created without a workspace; set_user_workspace can fill it in later.
std::string insert_user(db::Connection& db, const std::string& email, const std::string& name,
                        const std::optional<std::string>& workspace_id, Seconds now) {
    std::string id = new_uuid();
    db.exec("INSERT INTO users (id, email, name, workspace_id, created_at) VALUES (?, ?, ?, ?, ?)", id, email, name,
            workspace_id, now);
    return id;
}

// The address is bound as passed, with no trimming or change of case here.
std::optional<std::string> find_user_by_email(db::Connection& db, const std::string& email) {
    auto cur = db.query("SELECT id FROM users WHERE email = ?", email);
    if (!cur.next()) return std::nullopt;
    return cur.get<std::string>(0);
}

void set_user_workspace(db::Connection& db, const std::string& user_id, const std::string& workspace_id) {
    db.exec("UPDATE users SET workspace_id = ? WHERE id = ?", workspace_id, user_id);
}

// Empty both for an unknown user and for a user without a workspace.
std::optional<std::string> user_workspace(db::Connection& db, const std::string& user_id) {
    auto cur = db.query("SELECT workspace_id FROM users WHERE id = ?", user_id);
    if (!cur.next()) return std::nullopt;
    return cur.get<std::optional<std::string>>(0);
}

std::string insert_workspace(db::Connection& db, const WorkspaceRow& w, Seconds now) {
    static const std::string sql = kWorkspaceColumns.insert_sql("workspaces", "created_at");
    WorkspaceRow row = w;
    // The id is filled in on the copy, so the caller's row stays unchanged and a generated id is
    // known only from the return value.
    if (row.id.empty()) row.id = new_uuid();
    db.exec(sql, now, kWorkspaceColumns.values(row));
    return row.id;
}

void update_workspace(db::Connection& db, const WorkspaceRow& w) {
    static const std::string sql = kWorkspaceFields.update_sql("workspaces", "id = ?");
    db.exec(sql, kWorkspaceFields.values(w), w.id);
}

std::optional<WorkspaceRow> find_workspace(db::Connection& db, const std::string& id) {
    static const std::string sql = "SELECT " + kWorkspaceColumns.list() + " FROM workspaces WHERE id = ?";
    auto cur = db.query(sql, id);
    if (!cur.next()) return std::nullopt;
    return kWorkspaceColumns.read(cur);
}

void insert_sign_in_link(db::Connection& db, const std::string& token_hash, const SignInLink& link, Seconds now,
                         Seconds expires_at) {
    static const std::string sql =
        kSignInLinkColumns.insert_sql("sign_in_links", "id, token_hash, created_at, expires_at");
    // The four leading values follow the order of the names given to insert_sql above; swapping
    // now and expires_at would still bind but store the wrong times.
    db.exec(sql, new_uuid(), token_hash, now, expires_at, kSignInLinkColumns.values(link));
}

// Spends a link and returns its contents, at most once. Unknown, used and expired links all give
// an empty result.
std::optional<SignInLink> use_sign_in_link(db::Connection& db, const std::string& token_hash, Seconds now) {
    std::optional<SignInLink> link;
    {
        // The inner scope destroys the cursor before the update below writes to the same table.
        static const std::string sql = "SELECT " + kSignInLinkColumns.list() +
                                       " FROM sign_in_links WHERE token_hash = ? AND used_at IS NULL AND expires_at > ?";
        auto cur = db.query(sql, token_hash, now);
        if (cur.next()) link = kSignInLinkColumns.read(cur);
    }
    // The update repeats the used_at test, so if two calls both read the link as unused, only the
    // one whose update changes the row returns it. The other changes 0 rows and gets nothing.
    if (link && db.exec("UPDATE sign_in_links SET used_at = ? WHERE token_hash = ? AND used_at IS NULL", now,
                        token_hash) == 0) {
        return std::nullopt;
    }
    return link;
}

std::string insert_delivery(db::Connection& db, const std::optional<std::string>& workspace_id,
                            const std::optional<std::string>& user_id, DeliveryKind kind,
                            const std::string& recipient, const std::string& subject, DeliveryState state,
                            Seconds now) {
    auto id = new_uuid();
    db.exec("INSERT INTO deliveries (id, workspace_id, user_id, kind, recipient, subject, state, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
            id, workspace_id, user_id, kind, recipient, subject, state, now);
    return id;
}

std::vector<DeliveryRow> list_deliveries(db::Connection& db, const std::string& workspace_id,
                                         const std::string& user_id) {
    static const std::string sql = "SELECT " + kDeliveryColumns.list() +
                                   " FROM deliveries WHERE workspace_id = ? OR user_id = ? "
                                   "ORDER BY created_at DESC, id LIMIT 100";
    auto cur = db.query(sql, workspace_id, user_id);
    return kDeliveryColumns.read_all(cur);
}

}  // namespace kes::server::store
