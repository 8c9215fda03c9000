#pragma once
// Payments: the worker's operations, payments received and saved cards, with
// the stored words of operations, provider adjustments and provider events.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "domain/provider.h"
#include "util/time.h"
#include "util/vocabulary.h"

namespace kes::server {

// What an approval asks of the provider: send a local draft, or charge the
// client's saved card.
enum class ApprovalAction { Send, Charge };
inline constexpr std::array kApprovalActionWords{
    Word{ApprovalAction::Send, "send"},
    Word{ApprovalAction::Charge, "charge"},
};
constexpr const auto& words_of(ApprovalAction) { return kApprovalActionWords; }

enum class OperationKind { Issue, Charge };
inline constexpr std::array kOperationKindWords{
    Word{OperationKind::Issue, "issue"},
    Word{OperationKind::Charge, "charge"},
};
constexpr const auto& words_of(OperationKind) { return kOperationKindWords; }

// Queued until a worker claims it; processing while claimed; reconcile when
// the provider's answer was lost, so it must be asked again before any retry.
enum class OperationState { Queued, Processing, Succeeded, Failed, Reconcile };
inline constexpr std::array kOperationStateWords{
    Word{OperationState::Queued, "queued"},       Word{OperationState::Processing, "processing"},
    Word{OperationState::Succeeded, "succeeded"}, Word{OperationState::Failed, "failed"},
    Word{OperationState::Reconcile, "reconcile"},
};
constexpr const auto& words_of(OperationState) { return kOperationStateWords; }

enum class AdjustmentKind { Refund, Credit, Dispute };
inline constexpr std::array kAdjustmentKindWords{
    Word{AdjustmentKind::Refund, "refund"},
    Word{AdjustmentKind::Credit, "credit"},
    Word{AdjustmentKind::Dispute, "dispute"},
};
constexpr const auto& words_of(AdjustmentKind) { return kAdjustmentKindWords; }

// Received while it is applied in the same transaction as its record.
enum class WebhookState { Received, Applied, Ignored, Failed };
inline constexpr std::array kWebhookStateWords{
    Word{WebhookState::Received, "received"},
    Word{WebhookState::Applied, "applied"},
    Word{WebhookState::Ignored, "ignored"},
    Word{WebhookState::Failed, "failed"},
};
constexpr const auto& words_of(WebhookState) { return kWebhookStateWords; }

struct PaymentOperation {
    std::string id;
    std::string workspace_id;
    std::string invoice_id;
    OperationKind kind = OperationKind::Issue;
    std::int64_t revision = 0;
    std::int64_t amount = 0;
    OperationState state = OperationState::Queued;
    std::optional<std::string> error_code;
    std::optional<std::string> claim_id;
    std::optional<Seconds> lease_until;
    std::int64_t attempts = 0;
    std::optional<std::string> provider_ref;
    Seconds created_at = 0;
    std::optional<Seconds> finished_at;
};

struct Payment {
    std::string id;
    std::string invoice_id;
    std::int64_t amount = 0;
    std::int64_t fee = 0;
    Provider provider = Provider::External;
    std::string reference;
    std::optional<std::string> provider_ref;  // the provider's id of the payment: recorded once
    Seconds received_at = 0;
};

struct PaymentProfile {
    std::string client_id;
    std::string card_suffix;
    bool consent = false;
    std::string terms;
    std::optional<std::string> provider_customer;
    std::optional<std::string> provider_method;
};

}  // namespace kes::server
