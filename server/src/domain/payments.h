#pragma once
// The stored words of payments: the worker's operations, the adjustments the
// provider reports, and the provider's events as received.

#include <array>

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

}  // namespace kes::server
