// Prepaid coverage from the ledger: earliest expiry first, reversals give back
// exactly what an entry held, expiry takes what is left, adjustments never
// take a balance below zero.

#include <gtest/gtest.h>

#include "billing/hour_ledger.h"

namespace kes::server::billing {
namespace {

// A fixed moment in seconds; the tests give times as offsets from it, so results never depend on
// the real clock.
constexpr Seconds kNow = 1'800'000'000;
constexpr Seconds kDay = 86'400;

TEST(HourLedger, CoverageDrawsFromTheEarliestExpiryFirst) {
    // Listed out of drawing order, so input order cannot produce the right answer by luck. Buckets
    // without an expiry come last, and between those two the one with the earlier third field goes
    // first.
    const std::vector<CoveringBucket> buckets = {
        {"no-expiry", std::nullopt, kNow - 9 * kDay, 7'200},
        {"in-ten-days", kNow + 10 * kDay, kNow - 8 * kDay, 3'600},
        {"in-five-days", kNow + 5 * kDay, kNow - 1 * kDay, 1'800},
        {"expired", kNow - 1, kNow - 20 * kDay, 3'600},
        {"used-up", kNow + 1 * kDay, kNow - 20 * kDay, 0},
        {"older-no-expiry", std::nullopt, kNow - 30 * kDay, 600},
    };
    struct Case {
        std::int64_t seconds;
        std::vector<Draw> draws;
    };
    // 6,000 is 1,800 + 3,600 + 600. The 20,000 row asks for more than the usable 13,200: the draws
    // simply stop there and 6,800 seconds stay uncovered. Expired and empty buckets give no draw,
    // not a draw of zero.
    const Case cases[] = {
        {1'000, {{"in-five-days", 1'000}}},
        {6'000, {{"in-five-days", 1'800}, {"in-ten-days", 3'600}, {"older-no-expiry", 600}}},
        {20'000, {{"in-five-days", 1'800}, {"in-ten-days", 3'600}, {"older-no-expiry", 600}, {"no-expiry", 7'200}}},
        {0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(draw_coverage(buckets, c.seconds, kNow), c.draws) << c.seconds;
}

// Drawing and expiring must switch at the same second. If they differed, hours could be both drawn
// and expired, or neither, at that moment.
TEST(HourLedger, ABucketExpiresAtItsExpiryMomentNotBefore) {
    const std::vector<CoveringBucket> bucket = {{"b", kNow, kNow - kDay, 3'600}};
    EXPECT_EQ(draw_coverage(bucket, 60, kNow - 1), (std::vector<Draw>{{"b", 60}}));
    EXPECT_TRUE(draw_coverage(bucket, 60, kNow).empty());

    struct Case {
        std::optional<Seconds> expires_at;
        std::int64_t balance;
        Seconds now;
        std::int64_t expiring;
    };
    const Case cases[] = {
        {kNow, 3'600, kNow - 1, 0},
        {kNow, 3'600, kNow, 3'600},
        {kNow, 900, kNow + kDay, 900},  // hours given back by a reversal after expiry
        {kNow, 0, kNow + kDay, 0},
        {std::nullopt, 3'600, kNow + 365 * kDay, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(expiring_seconds(c.expires_at, c.balance, c.now), c.expiring) << c.now;
}

TEST(HourLedger, ReversalsReturnExactlyWhatAnEntryStillHolds) {
    // Draws are negative and reversals positive, summed per bucket: a is -1,800 + 1,800 - 900, so
    // 900 is still held, and with 600 from b the total is 1,500.
    const std::vector<CoverageRow> rows = {
        {"a", -1'800},
        {"b", -600},
        {"a", 1'800},  // reversed when the entry was corrected
        {"a", -900},
    };
    EXPECT_EQ(held_coverage(rows), (std::vector<Draw>{{"a", 900}, {"b", 600}}));
    EXPECT_EQ(covered_seconds(rows), 1'500);
    EXPECT_TRUE(held_coverage({}).empty());
}

TEST(HourLedger, ASplitPassesTheLastDrawnCoverageToTheLaterPart) {
    const std::vector<Draw> held = {{"a", 900}, {"b", 600}};
    struct Case {
        std::int64_t seconds;
        std::vector<Draw> expected;
    };
    // Coverage is taken from the end of the held list. For 1,000, all 600 of b go first and then
    // 400 of a, which leaves the earlier part with 500 of a.
    const Case cases[] = {
        {0, {}},
        {400, {{"b", 400}}},
        {600, {{"b", 600}}},
        {1'000, {{"b", 600}, {"a", 400}}},
        {5'000, {{"b", 600}, {"a", 900}}},  // never more than is held
    };
    for (const auto& c : cases) EXPECT_EQ(coverage_to_move(held, c.seconds), c.expected) << c.seconds;
}

TEST(HourLedger, AdjustmentsAddHoursOrRemoveOnlyUnusedOnes) {
    struct Case {
        std::int64_t balance;
        std::int64_t seconds;
        bool allowed;
    };
    // The balance after the change must not be negative: 3,600 - 3,600 is allowed, 3,600 - 3,601
    // is not. A change of zero is refused even though it would leave the balance valid.
    const Case cases[] = {
        {3'600, 900, true}, {3'600, -3'600, true}, {3'600, -3'601, false}, {0, 900, true}, {0, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(check_adjustment(c.balance, c.seconds).has_value(), c.allowed) << c.balance << " " << c.seconds;
    }
    EXPECT_EQ(parse_word<LedgerKind>("reversal"), LedgerKind::Reversal);
    EXPECT_EQ(word(LedgerKind::Expiry), "expiry");
    // An unknown word gives no value instead of falling back to some kind, so callers have to
    // handle it.
    EXPECT_EQ(parse_word<LedgerKind>("refund"), std::nullopt);
}

}  // namespace
}  // namespace kes::server::billing
