/*
 * Decides which prepaid buckets cover work and how that coverage is given back or moved.
 * draw_coverage picks buckets for new work, while held_coverage nets an entry's signed rows into
 * positive draws, whose order coverage_to_move relies on.
 */
#include "billing/hour_ledger.h"

#include <algorithm>
#include <array>

namespace kes::server::billing {
namespace {

// A bucket stops covering at the very second it expires, the same boundary expiring_seconds uses.
bool usable(const CoveringBucket& b, Seconds now) {
    return b.balance > 0 && (!b.expires_at || *b.expires_at > now);
}

}  // namespace

std::vector<Draw> draw_coverage(std::vector<CoveringBucket> buckets, std::int64_t seconds, Seconds now) {
    std::erase_if(buckets, [now](const CoveringBucket& b) { return !usable(b, now); });
    std::sort(buckets.begin(), buckets.end(), [](const CoveringBucket& a, const CoveringBucket& b) {
        // Exactly one of the two has an expiry here, and that one sorts first. The id as last
        // tie-breaker makes the result independent of input order.
        if (a.expires_at.has_value() != b.expires_at.has_value()) return a.expires_at.has_value();
        if (a.expires_at && *a.expires_at != *b.expires_at) return *a.expires_at < *b.expires_at;
        if (a.activated_at != b.activated_at) return a.activated_at < b.activated_at;
        return a.id < b.id;
    });
    std::vector<Draw> draws;
    for (const auto& b : buckets) {
        if (seconds <= 0) break;
        // With balances 3600 and 7200, 5400 seconds take 3600 from the first and 1800 from the
        // second.
        const std::int64_t take = std::min(seconds, b.balance);
        draws.push_back({b.id, take});
        seconds -= take;
    }
    return draws;
}

std::vector<Draw> held_coverage(std::span<const CoverageRow> rows) {
    std::vector<Draw> held;
    for (const auto& row : rows) {
        auto found = std::find_if(held.begin(), held.end(), [&](const Draw& d) { return d.bucket_id == row.bucket_id; });
        if (found == held.end()) {
            // Usage rows are negative, so negating them gives held seconds: -3600 then +1200
            // leaves 2400.
            held.push_back({row.bucket_id, -row.seconds});
        } else {
            found->seconds -= row.seconds;
        }
    }
    // Dropped only after all rows are summed, since a later row can still change a bucket's net.
    std::erase_if(held, [](const Draw& d) { return d.seconds <= 0; });
    return held;
}

std::int64_t covered_seconds(std::span<const CoverageRow> rows) {
    std::int64_t covered = 0;
    for (const auto& d : held_coverage(rows)) covered += d.seconds;
    return covered;
}

std::vector<Draw> coverage_to_move(std::span<const Draw> held, std::int64_t seconds) {
    std::vector<Draw> moved;
    // Walks backwards because held is in first-drawn order.
    for (auto it = held.rbegin(); it != held.rend() && seconds > 0; ++it) {
        const std::int64_t take = std::min(seconds, it->seconds);
        if (take <= 0) continue;
        moved.push_back({it->bucket_id, take});
        seconds -= take;
    }
    return moved;
}

std::int64_t expiring_seconds(std::optional<Seconds> expires_at, std::int64_t balance, Seconds now) {
    if (!expires_at || *expires_at > now || balance <= 0) return 0;
    return balance;
}

Result<void> check_adjustment(std::int64_t balance, std::int64_t seconds) {
    if (seconds == 0) return fail("Enter the hours to add or remove.");
    if (balance + seconds < 0) return fail("Only unused hours can be removed; this bucket has fewer left.");
    return {};
}

}  // namespace kes::server::billing
