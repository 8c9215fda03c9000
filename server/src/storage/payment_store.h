#pragma once
// Storage of what happens to an invoice after approval: payment operations and
// their worker claims, invoice numbers, payments with their adjustments, saved
// payment methods, client links, webhook events and provider accounts.
// Callers own transactions unless a function says otherwise.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/payments.h"
#include "util/time.h"

namespace kes::server::store {

// Operations, payments and saved cards are stored as their domain records are.
using OperationRow = PaymentOperation;
using PaymentRow = Payment;
using ProfileRow = PaymentProfile;

void insert_operation(db::Connection& db, const OperationRow& operation);
// Takes the oldest operation that is queued, or processing with a lease that
// ended at or before `now`, for `claim_id` until `lease_until`; one statement,
// so two workers never hold the same claim. None when nothing is ready.
[[nodiscard]] std::optional<OperationRow> claim_operation(db::Connection& db, const std::string& claim_id,
                                                          Seconds now, Seconds lease_until);
// Ends a claimed operation; false (nothing written) when the claim was lost to another worker.
[[nodiscard]] bool finish_operation(db::Connection& db, const OperationRow& claimed, OperationState state,
                                    const std::optional<std::string>& error_code,
                                    const std::optional<std::string>& provider_ref, Seconds now);
// Settles an operation outside the worker (reconcile).
void settle_operation(db::Connection& db, const std::string& id, OperationState state,
                      const std::optional<std::string>& error_code, Seconds now);
[[nodiscard]] std::vector<OperationRow> invoice_operations(db::Connection& db, const std::string& invoice_id);
// Those not settled as succeeded, newest first, at most `limit`.
[[nodiscard]] std::vector<OperationRow> workspace_operations(db::Connection& db, const std::string& ws,
                                                             std::int64_t limit);

// The workspace of an invoice, for events that name only the invoice.
[[nodiscard]] std::optional<std::string> invoice_workspace(db::Connection& db, const std::string& invoice_id);
// The workspace whose connected provider account is `account_id`.
[[nodiscard]] std::optional<std::string> account_workspace(db::Connection& db, const std::string& account_id);

struct ProjectCash {
    std::string project_id;
    std::int64_t cash = 0;
};
// Cash received per project: each paid invoice's payments shared over its
// sources in proportion to their amounts.
[[nodiscard]] std::vector<ProjectCash> project_cash(db::Connection& db, const std::string& ws);

// The workspace's next invoice sequence number, 1 for its first; counted in
// the caller's transaction, so a rolled-back issuance gives its number back.
[[nodiscard]] std::int64_t next_invoice_sequence(db::Connection& db, const std::string& ws);


// Duplicate when the provider's payment was already recorded.
[[nodiscard]] std::expected<void, db::Duplicate> insert_payment(db::Connection& db, const std::string& ws,
                                                                const PaymentRow& payment);
[[nodiscard]] std::vector<PaymentRow> invoice_payments(db::Connection& db, const std::string& invoice_id);
// Oldest first.
[[nodiscard]] std::vector<PaymentRow> workspace_payments(db::Connection& db, const std::string& ws);

struct AdjustmentRow {
    std::string id;
    std::string invoice_id;
    AdjustmentKind kind = AdjustmentKind::Refund;
    std::string reason;
    std::int64_t amount = 0;
    std::optional<std::string> provider_ref;
    Seconds created_at = 0;
};
[[nodiscard]] std::expected<void, db::Duplicate> insert_adjustment(db::Connection& db, const std::string& ws,
                                                                   const AdjustmentRow& adjustment);
// Raises the refund of the provider's charge `refund.provider_ref` to
// `refund.amount`, the running total the provider reports on the charge, so
// a refund in steps is recorded whole and a repeated or older report changes
// nothing. Returns how much more is refunded than was on record.
[[nodiscard]] std::int64_t raise_refund(db::Connection& db, const std::string& ws, const AdjustmentRow& refund);
// All refunded on the invoice.
[[nodiscard]] std::int64_t invoice_refunded(db::Connection& db, const std::string& invoice_id);
// Oldest first.
[[nodiscard]] std::vector<AdjustmentRow> workspace_adjustments(db::Connection& db, const std::string& ws);

[[nodiscard]] std::optional<ProfileRow> find_profile(db::Connection& db, const std::string& ws,
                                                     const std::string& client_id);
void save_profile(db::Connection& db, const std::string& ws, const ProfileRow& profile, Seconds now);
void set_profile_consent(db::Connection& db, const std::string& ws, const std::string& client_id, bool consent,
                         Seconds now);

struct LinkRow {
    std::string invoice_id;
    std::string workspace_id;
    Seconds expires_at = 0;
};
// The invoice's one link: any earlier link of it stops working.
void replace_link(db::Connection& db, const std::string& ws, const std::string& invoice_id,
                  const std::string& token_hash, Seconds expires_at, Seconds now);
[[nodiscard]] std::optional<LinkRow> find_link(db::Connection& db, const std::string& token_hash);

// Unknown tokens tried from `address` in the window starting at `window_start`.
[[nodiscard]] std::int64_t portal_misses(db::Connection& db, const std::string& address, Seconds window_start);
void add_portal_miss(db::Connection& db, const std::string& address, Seconds window_start);

struct WebhookRow {
    std::string id;  // the provider's event id
    std::optional<std::string> workspace_id;
    std::string event_type;
    WebhookState state = WebhookState::Received;
    std::optional<std::string> error_code;
    Seconds created_at = 0;
};
// Duplicate when the event was received before.
[[nodiscard]] std::expected<void, db::Duplicate> insert_webhook(db::Connection& db, const WebhookRow& event);
void set_webhook_state(db::Connection& db, const std::string& id, WebhookState state,
                       const std::optional<std::string>& error_code);
[[nodiscard]] std::vector<WebhookRow> workspace_webhooks(db::Connection& db, const std::string& ws);

struct ProviderAccountRow {
    std::string account_id;
    bool ready = false;
};
[[nodiscard]] std::optional<ProviderAccountRow> find_provider_account(db::Connection& db, const std::string& ws);
void save_provider_account(db::Connection& db, const std::string& ws, const ProviderAccountRow& account, Seconds now);

}  // namespace kes::server::store
