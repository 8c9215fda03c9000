#pragma once
// Storage of e-mail deliveries beyond their insertion and listing (which live
// with the accounts): lookup for a retry, state changes, attribution of
// sign-in link deliveries to the user who signed in with them, and the claim
// of a workspace's daily digest.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/deliveries.h"
#include "util/time.h"

namespace kes::server::store {

struct DeliveryRecord {
    std::string id;
    DeliveryKind kind = DeliveryKind::SignInLink;
    std::string recipient;
    std::string subject;
    DeliveryState state = DeliveryState::Queued;
    std::optional<std::string> workspace_id;
    std::optional<std::string> invoice_id;  // the invoice an "invoice" mail carries
    std::optional<std::string> error_code;
    Seconds created_at = 0;
};

// A delivery of the workspace or of the user (as listed under operations).
[[nodiscard]] std::optional<DeliveryRecord> find_delivery(db::Connection& db, const std::string& workspace_id,
                                                          const std::string& user_id, const std::string& id);
[[nodiscard]] std::optional<DeliveryRecord> find_delivery_by_id(db::Connection& db, const std::string& id);
void set_delivery_invoice(db::Connection& db, const std::string& id, const std::string& invoice_id);
// Moves a failed delivery to "sending"; false when it is no longer failed
// (another retry took it), so one failure is sent again at most once.
[[nodiscard]] bool claim_failed_delivery(db::Connection& db, const std::string& id);
void set_delivery_state(db::Connection& db, const std::string& id, DeliveryState state,
                        const std::optional<std::string>& error_code);
// Sign-in link deliveries sent to `email` before its user existed now belong to `user_id`.
void claim_sign_in_deliveries(db::Connection& db, const std::string& user_id, const std::string& email);

// Claims the digest of local day `day` ("YYYY-MM-DD") for the workspace; false
// when it was claimed before, by this process or another.
[[nodiscard]] bool claim_digest_day(db::Connection& db, const std::string& workspace_id, const std::string& day,
                                    Seconds now);

struct DigestCandidate {
    std::string workspace_id;
    std::string timezone;
};
// Workspaces with the daily digest on.
[[nodiscard]] std::vector<DigestCandidate> digest_workspaces(db::Connection& db);

}  // namespace kes::server::store
