#pragma once
// Storage of e-mail deliveries beyond their insertion and listing (which live
// with the accounts): lookup for a retry, state changes, and attribution of
// sign-in link deliveries to the user who signed in with them.

#include <optional>
#include <string>

#include "db/database.h"
#include "util/time.h"

namespace kes::server::store {

struct DeliveryRecord {
    std::string id;
    std::string kind;
    std::string recipient;
    std::string subject;
    std::string state;
};

// A delivery of the workspace or of the user (as listed under operations).
[[nodiscard]] std::optional<DeliveryRecord> find_delivery(db::Connection& db, const std::string& workspace_id,
                                                          const std::string& user_id, const std::string& id);
void set_delivery_state(db::Connection& db, const std::string& id, const std::string& state,
                        const std::optional<std::string>& error_code);
// Sign-in link deliveries sent to `email` before its user existed now belong to `user_id`.
void claim_sign_in_deliveries(db::Connection& db, const std::string& user_id, const std::string& email);

}  // namespace kes::server::store
