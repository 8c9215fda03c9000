#pragma once
// An invoice with its lines, billed sources and timeline, and its stored
// states: whether it is issued, whether it was approved for the worker, and
// how much of it was collected.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "domain/provider.h"
#include "util/time.h"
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

struct PartySnapshot {
    std::string name;
    std::string email;
    std::string address;
};

struct Invoice {
    std::string id;
    std::string client_id;
    std::optional<std::string> number;  // given at issuance
    std::int64_t revision = 1;
    IssuanceState issuance_state = IssuanceState::Local;
    ApprovalState approval_state = ApprovalState::Draft;
    CollectionState collection_state = CollectionState::Unpaid;
    Provider provider = Provider::StripeTest;  // never External
    std::optional<std::string> provider_url;
    std::optional<std::string> provider_pdf;
    std::string group_by;
    std::string memo;
    std::string po_reference;
    Seconds due_at = 0;
    std::int64_t subtotal = 0;
    std::int64_t discount = 0;
    std::int64_t tax_bps = 0;
    std::int64_t tax = 0;
    std::int64_t total = 0;
    std::int64_t paid_amount = 0;
    PartySnapshot business;
    PartySnapshot client;
    std::optional<std::int64_t> approved_revision;
    std::optional<Seconds> issued_at;
    std::optional<Seconds> voided_at;
    Seconds created_at = 0;
};

struct InvoiceLine {
    std::string id;
    std::string description;
    std::string service_start;  // YYYY-MM-DD
    std::optional<std::string> service_end;
    SourceKind source_kind = SourceKind::Time;
    std::int64_t quantity_seconds = 0;
    std::int64_t amount = 0;
};

// Stored with the source's id in the column of its kind (time_entry_id,
// milestone_id, bucket_id or period_id).
struct InvoiceSource {
    std::string id;
    std::string line_id;
    SourceKind kind = SourceKind::Time;
    std::string source_id;  // the entry, milestone, bucket or period
    std::optional<std::string> description;
    std::optional<std::int64_t> actual_seconds;  // time only
    std::optional<std::int64_t> billed_seconds;
    std::optional<std::int64_t> rate;
    std::int64_t amount = 0;
};

struct InvoiceEvent {
    std::string action;
    std::int64_t revision = 0;
    Seconds created_at = 0;
};

}  // namespace kes::server
