#pragma once
// The stored states of an invoice: whether it is issued, whether it was
// approved for the worker, and how much of it was collected.

#include <array>

#include "util/vocabulary.h"

namespace kes::server {

// Local while it can change; queued for the worker once approved; issued by
// the provider; void for good.
enum class IssuanceState { Local, Queued, Issued, Void };
inline constexpr std::array kIssuanceStateWords{
    Word{IssuanceState::Local, "local"},
    Word{IssuanceState::Queued, "queued"},
    Word{IssuanceState::Issued, "issued"},
    Word{IssuanceState::Void, "void"},
};
constexpr const auto& words_of(IssuanceState) { return kIssuanceStateWords; }

// A change after review or approval takes an invoice back to draft.
enum class ApprovalState { Draft, Review, Approved };
inline constexpr std::array kApprovalStateWords{
    Word{ApprovalState::Draft, "draft"},
    Word{ApprovalState::Review, "review"},
    Word{ApprovalState::Approved, "approved"},
};
constexpr const auto& words_of(ApprovalState) { return kApprovalStateWords; }

// Paid and needs-refund both mean the total was collected; needs-refund holds
// more than the total.
enum class CollectionState {
    Unpaid,
    Partial,
    Paid,
    Processing,
    Failed,
    AuthenticationRequired,
    Refunded,
    NeedsRefund,
    Disputed,
};
inline constexpr std::array kCollectionStateWords{
    Word{CollectionState::Unpaid, "unpaid"},
    Word{CollectionState::Partial, "partial"},
    Word{CollectionState::Paid, "paid"},
    Word{CollectionState::Processing, "processing"},
    Word{CollectionState::Failed, "failed"},
    Word{CollectionState::AuthenticationRequired, "authentication_required"},
    Word{CollectionState::Refunded, "refunded"},
    Word{CollectionState::NeedsRefund, "needs_refund"},
    Word{CollectionState::Disputed, "disputed"},
};
constexpr const auto& words_of(CollectionState) { return kCollectionStateWords; }

// What an invoice source bills, and so what its line shows.
enum class SourceKind { Time, Milestone, Bucket, Period };
inline constexpr std::array kSourceKindWords{
    Word{SourceKind::Time, "time"},
    Word{SourceKind::Milestone, "milestone"},
    Word{SourceKind::Bucket, "bucket"},
    Word{SourceKind::Period, "period"},
};
constexpr const auto& words_of(SourceKind) { return kSourceKindWords; }

}  // namespace kes::server
