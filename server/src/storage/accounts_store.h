#pragma once
// Storage of users, workspaces, credentials, sign-in links and deliveries.
// Every function takes the caller's connection; callers own transactions.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/accounts.h"
#include "domain/deliveries.h"
#include "domain/workspace.h"
#include "util/time.h"

namespace kes::server::store {

struct CredentialRow {
    std::string id;
    std::string user_id;
    std::string user_name;
    std::string email;
    std::optional<std::string> workspace_id;
    CredentialKind kind = CredentialKind::Browser;
    std::string scopes;
    Seconds signed_in_at = 0;  // the real sign-in it stems from
};

struct NewCredential {
    std::string user_id;
    CredentialKind kind = CredentialKind::Browser;
    std::string name;
    std::optional<DeviceKind> device_kind;
    std::string token_hash;
    std::string scopes;
    Seconds expires_at = 0;
    Seconds signed_in_at = 0;  // now for a sign-in; the parent's for a token minted by a credential
};

struct DeviceRow {
    std::string id;
    std::string name;
    std::string scopes;
    Seconds expires_at = 0;
    std::optional<Seconds> revoked_at;
};

// A workspace is stored as its domain record is.
using WorkspaceRow = Workspace;

// A live credential (unrevoked, unexpired at `now`) by token hash.
[[nodiscard]] std::optional<CredentialRow> find_credential(db::Connection& db, const std::string& token_hash,
                                                           Seconds now);
std::string insert_credential(db::Connection& db, const NewCredential& credential, Seconds now);
// Revokes one credential of `user_id`; false when it is not theirs or already revoked.
bool revoke_credential(db::Connection& db, const std::string& user_id, const std::string& id, Seconds now);
void revoke_credential_id(db::Connection& db, const std::string& id, Seconds now);
void revoke_credential_by_hash(db::Connection& db, const std::string& token_hash, Seconds now);
void revoke_all_credentials(db::Connection& db, const std::string& user_id, Seconds now);
[[nodiscard]] std::vector<DeviceRow> list_devices(db::Connection& db, const std::string& user_id);

std::string insert_user(db::Connection& db, const std::string& email, const std::string& name,
                        const std::optional<std::string>& workspace_id, Seconds now);
[[nodiscard]] std::optional<std::string> find_user_by_email(db::Connection& db, const std::string& email);
void set_user_workspace(db::Connection& db, const std::string& user_id, const std::string& workspace_id);
[[nodiscard]] std::optional<std::string> user_workspace(db::Connection& db, const std::string& user_id);

std::string insert_workspace(db::Connection& db, const WorkspaceRow& workspace, Seconds now);
void update_workspace(db::Connection& db, const WorkspaceRow& workspace);
[[nodiscard]] std::optional<WorkspaceRow> find_workspace(db::Connection& db, const std::string& id);

void insert_sign_in_link(db::Connection& db, const std::string& token_hash, const SignInLink& link, Seconds now,
                         Seconds expires_at);
// Marks the link used and returns it, when it exists, is unused and unexpired.
[[nodiscard]] std::optional<SignInLink> use_sign_in_link(db::Connection& db, const std::string& token_hash,
                                                         Seconds now);

struct DeliveryRow {
    std::string id;
    DeliveryKind kind = DeliveryKind::SignInLink;
    DeliveryState state = DeliveryState::Queued;
    std::optional<std::string> error_code;
    Seconds created_at = 0;
};
// Returns the new delivery's id.
std::string insert_delivery(db::Connection& db, const std::optional<std::string>& workspace_id,
                     const std::optional<std::string>& user_id, DeliveryKind kind, const std::string& recipient,
                     const std::string& subject, DeliveryState state, Seconds now);
[[nodiscard]] std::vector<DeliveryRow> list_deliveries(db::Connection& db, const std::string& workspace_id,
                                                       const std::string& user_id);

}  // namespace kes::server::store
