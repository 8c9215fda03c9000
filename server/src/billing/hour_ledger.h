#pragma once
// Prepaid hour buckets as an append-only ledger of signed seconds: a grant when
// the purchase is funded, usage drawn by prepaid work, reversals when that work
// changes, expiry of what is left at the expiry moment, and adjustments with a
// reason. A bucket's balance is the sum of its rows; an entry's coverage is the
// negated sum of its usage and reversal rows. Pure; thread-safe.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kes/result.h"
#include "util/time.h"
#include "util/vocabulary.h"

namespace kes::server::billing {

enum class LedgerKind { Grant, Usage, Reversal, Expiry, Adjustment };
inline constexpr std::array kLedgerKindWords{
    Word{LedgerKind::Grant, "grant"},   Word{LedgerKind::Usage, "usage"},
    Word{LedgerKind::Reversal, "reversal"}, Word{LedgerKind::Expiry, "expiry"},
    Word{LedgerKind::Adjustment, "adjustment"},
};
constexpr const auto& words_of(LedgerKind) { return kLedgerKindWords; }

// One row of a bucket's ledger: signed seconds, with the entry they were drawn for.
struct LedgerEntry {
    std::string id;
    std::string bucket_id;
    LedgerKind kind = LedgerKind::Grant;
    std::int64_t seconds = 0;
    std::string reason;
    std::optional<std::string> time_entry_id;
    Seconds created_at = 0;
};

// A bucket that can cover work: funded, with what is left of it.
struct CoveringBucket {
    std::string id;
    std::optional<Seconds> expires_at;
    Seconds activated_at = 0;
    std::int64_t balance = 0;
};

// Seconds taken from (or, for reversals, returned to) one bucket.
struct Draw {
    std::string bucket_id;
    std::int64_t seconds = 0;

    friend bool operator==(const Draw&, const Draw&) = default;
};

// Covers up to `seconds` of work at `now` from the buckets that still have a
// balance and have not expired: earliest expiry first, buckets without expiry
// last, then in the order they were funded. Covers what it can; the rest stays
// uncovered.
[[nodiscard]] std::vector<Draw> draw_coverage(std::vector<CoveringBucket> buckets, std::int64_t seconds, Seconds now);

// One usage or reversal row of a time entry.
struct CoverageRow {
    std::string bucket_id;
    std::int64_t seconds = 0;  // negative for usage, positive for reversals
};

// The seconds the entry holds, per bucket in first-drawn order: what its
// reversal rows give back when the entry changes.
[[nodiscard]] std::vector<Draw> held_coverage(std::span<const CoverageRow> rows);
[[nodiscard]] std::int64_t covered_seconds(std::span<const CoverageRow> rows);

// Which of the held coverage passes to the later part of a split entry that
// keeps `seconds` of it: the last-drawn buckets first, as the later work would
// have drawn them.
[[nodiscard]] std::vector<Draw> coverage_to_move(std::span<const Draw> held, std::int64_t seconds);

// What expires at `now`: the remaining positive balance once the expiry moment
// has come (also for hours returned by a reversal after expiry); else 0.
[[nodiscard]] std::int64_t expiring_seconds(std::optional<Seconds> expires_at, std::int64_t balance, Seconds now);

// Adjustments add hours, or remove hours not yet used; a balance never goes
// below zero.
[[nodiscard]] Result<void> check_adjustment(std::int64_t balance, std::int64_t seconds);

}  // namespace kes::server::billing
