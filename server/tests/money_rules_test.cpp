// Money of invoices as tables: half-up cents, tax and discount, what an entry
// is worth under each billing model, and how drafts group their sources.

#include <gtest/gtest.h>

#include <array>

#include "billing/invoice_lines.h"
#include "billing/money.h"
#include "billing/time_charge.h"
#include "util/time.h"

namespace kes::server::billing {
namespace {

// Each expected value follows (seconds × rate + 1,800) ÷ 3,600, rounded down, with the rate in
// cents per hour; adding half the divisor is what turns truncation into half-up rounding.
TEST(MoneyRules, TimeIsWorthItsHalfUpCent) {
    struct Case {
        std::int64_t seconds;
        std::int64_t rate;
        std::int64_t cents;
    };
    // In the last row the product of seconds and rate, about 1.8e22, does not fit in 64 bits, and
    // INT64_MAX is expected even though the quotient alone, about 5.1e18, would fit.
    const Case cases[] = {
        {3599, 10'000, 9'997},  // (35,990,000 + 1,800) ÷ 3,600 rounded down
        {3600, 15'000, 15'000},
        {1, 1'800, 1},  // exactly half a cent rounds up
        {1, 1'799, 0},  // just below half a cent rounds down
        {0, 15'000, 0},
        {7 * 24 * 3600, 100'000'000, 16'800'000'000},
        // Year 1 to year 5846 at the largest rate: the largest amount, never a wrapped negative one.
        {184'455'000'000'000, 100'000'000, INT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(time_amount(c.seconds, c.rate), c.cents) << c.seconds << " @ " << c.rate;
}

// The cap is 100,000,000 cents and applies to the final total. It must hold for a single line, for
// a sum of lines that are each below it, and once tax is added: 60,000,000 at 10,000 bps becomes
// 120,000,000.
TEST(MoneyRules, ATotalAboveOneMillionIsRefusedHoweverItIsReached) {
    struct Case {
        std::vector<std::int64_t> lines;
        std::int64_t tax_bps;
    };
    const Case cases[] = {
        {{100'000'001}, 0},
        {{60'000'000, 40'000'001}, 0},
        {{INT64_MAX, 1'000}, 0},  // a line that would wrap the sum
        {{60'000'000}, 10'000},  // the tax takes it past
    };
    for (const auto& c : cases) {
        EXPECT_EQ(invoice_totals(c.lines, 0, c.tax_bps).error(), kInvoiceTotalTooLarge) << c.lines.front();
    }
    // The limit is inclusive: exactly 100,000,000 passes, while one cent more is refused in the
    // table above.
    const std::array<std::int64_t, 1> at_cap = {100'000'000};
    EXPECT_EQ(invoice_totals(at_cap, 0, 0)->total, 100'000'000);
}

// The discount comes off before tax, and rounding happens once on the whole invoice rather than
// per line. In the first row 10,000 + 5,001 − 1 = 15,000, the tax of 1,237.5 becomes 1,238, and
// the total is 16,238.
TEST(MoneyRules, TaxIsExclusiveOnTheDiscountedSubtotalAndRoundsHalfUp) {
    struct Case {
        std::vector<std::int64_t> lines;
        std::int64_t discount;
        std::int64_t tax_bps;
        // Listed as subtotal, discount, tax, total; the subtotal stays the figure before the
        // discount.
        InvoiceTotals totals;
    };
    const Case cases[] = {
        {{10'000, 5'001}, 1, 825, {15'001, 1, 1'238, 16'238}},  // 15,000 × 8.25 % = 1,237.5
        {{1'000}, 0, 824, {1'000, 0, 82, 1'082}},  // 82.4
        {{1'000}, 0, 825, {1'000, 0, 83, 1'083}},  // 82.5
        {{1'999}, 999, 10'000, {1'999, 999, 1'000, 2'000}},  // 100 %
        {{5'000}, 5'000, 825, {5'000, 5'000, 0, 0}},  // the whole subtotal off
        {{}, 0, 825, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const auto totals = invoice_totals(c.lines, c.discount, c.tax_bps);
        // Stops the test before a refused result is dereferenced below. The error is only read
        // when this check fails, since a successful result has none.
        ASSERT_TRUE(totals.has_value()) << totals.error();
        EXPECT_EQ(*totals, c.totals) << c.discount << " off, " << c.tax_bps << " bps";
    }
}

// A discount equal to the subtotal is accepted in the table above, so 5,001 against 5,000 is the
// first refused value. The wording is compared exactly, so changing the message breaks this test.
TEST(MoneyRules, ADiscountAboveTheSubtotalIsRefused) {
    const std::array<std::int64_t, 2> lines = {2'500, 2'500};
    EXPECT_EQ(invoice_totals(lines, 5'001, 0).error(), "The discount cannot be larger than the subtotal.");
    // Without lines the subtotal is 0, so even a one-cent discount is too large.
    EXPECT_FALSE(invoice_totals({}, 1, 0).has_value());
}

// Rounding up to the increment applies only to time that ends up charged hourly, and for prepaid
// work only after the covered part is taken off: 3,600 − 3,000 leaves 600 seconds, which 15-minute
// rounding lifts to 900, worth 2,500 cents. An overage without a decision keeps its seconds but
// has no amount yet.
TEST(MoneyRules, EachModelTreatsTimeItsOwnWay) {
    struct Case {
        const char* label;
        TimeWork work;
        std::int64_t rounding_minutes;
        TimeCharge charge;
    };
    // Takes the model and the decision as words to keep the rows readable. Both parse results are
    // dereferenced unchecked, so a row must use words the parser knows. The rate is fixed at
    // 10,000 cents an hour.
    const auto work = [](std::string_view model, bool billable, std::optional<std::string_view> decision,
                         std::int64_t actual, std::int64_t covered) {
        std::optional<OverageDecision> stored;
        if (decision) stored = *parse_word<OverageDecision>(*decision);
        return TimeWork{*parse_word<BillingModel>(model), billable, stored, actual, covered, 10'000};
    };
    const Case cases[] = {
        {"hourly", work("hourly", true, {}, 3'599, 0), 0, {"hourly", 3'599, 9'997}},
        {"hourly rounds up per entry", work("hourly", true, {}, 61, 0), 15, {"hourly", 900, 2'500}},
        {"hourly keeps whole increments", work("hourly", true, {}, 1'800, 0), 15, {"hourly", 1'800, 5'000}},
        {"hourly ignores a stray decision", work("hourly", true, "write_off", 3'600, 0), 0, {"hourly", 3'600, 10'000}},
        {"non-billable", work("hourly", false, {}, 3'600, 0), 15, {"nonbillable", 0, 0}},
        {"fixed is never an hourly charge", work("fixed", true, {}, 3'600, 0), 0, {"fixed", 3'600, 0}},
        {"support is covered by its period", work("support", true, {}, 3'600, 0), 0, {"support", 3'600, 0}},
        {"covered prepaid", work("prepaid", true, {}, 3'600, 3'600), 0, {"prepaid", 0, 0}},
        {"covered prepaid needs no decision", work("prepaid", true, "invoice", 3'600, 3'600), 0, {"prepaid", 0, 0}},
        {"uncovered prepaid awaits a decision", work("prepaid", true, {}, 3'600, 1'800), 0, {"overage", 1'800, 0}},
        {"an invoiced overage is hourly", work("prepaid", true, "invoice", 3'600, 1'800), 0, {"hourly", 1'800, 5'000}},
        {"an overage rounds its uncovered part", work("prepaid", true, "invoice", 3'600, 3'000), 15,
         {"hourly", 900, 2'500}},
        {"a written-off overage", work("prepaid", true, "write_off", 3'600, 1'800), 0, {"nonbillable", 0, 0}},
        {"non-billable prepaid", work("prepaid", false, {}, 3'600, 0), 0, {"nonbillable", 0, 0}},
    };
    for (const auto& c : cases) {
        const auto charge = time_charge(c.work, c.rounding_minutes);
        EXPECT_EQ(charge.treatment, c.charge.treatment) << c.label;
        EXPECT_EQ(charge.billed_seconds, c.charge.billed_seconds) << c.label;
        EXPECT_EQ(charge.amount, c.charge.amount) << c.label;
    }
}

std::int64_t day(const char* date) { return *parse_date(date); }

// The order matters: the expected lines below name their sources by position in this list. Project
// and task are deliberately interleaved, so grouping has to gather entries that are not
// neighbours.
std::vector<TimeSource> sample_time() {
    // Rounded once per source: each amount is the half-up cent of its own seconds.
    return {
        {"p-web", "Website", "t-nav", "Navigation", day("2026-03-02"), 3'599, 9'997},
        {"p-web", "Website", std::nullopt, "", day("2026-03-03"), 1'800, 5'000},
        {"p-api", "API", std::nullopt, "", day("2026-03-02"), 1, 3},
        {"p-web", "Website", "t-nav", "Navigation", day("2026-03-05"), 3'601, 10'003},
    };
}

// Quantities and amounts are sums over the sources: Website by project is 3,599 + 1,800 + 3,601 =
// 9,000 seconds and 9,997 + 5,000 + 10,003 = 25,000 cents. Expected lines run by first service
// day, then by source order on a tie. That is why, by task, API on 2 March precedes the Website
// line of 3 March although its source comes later.
TEST(MoneyRules, LinesAreExactSumsOfTheirSourcesInEachGrouping) {
    struct ExpectedLine {
        std::string description;
        std::int64_t start;
        // Empty when all the work of a line falls on one day, instead of repeating the start.
        std::optional<std::int64_t> end;
        std::int64_t quantity;
        std::int64_t amount;
        std::vector<std::size_t> sources;
    };
    struct Case {
        GroupBy group_by;
        std::vector<ExpectedLine> lines;
    };
    const Case cases[] = {
        {GroupBy::Project,
         {{"Website", day("2026-03-02"), day("2026-03-05"), 9'000, 25'000, {0, 1, 3}},
          {"API", day("2026-03-02"), std::nullopt, 1, 3, {2}}}},
        {GroupBy::Task,
         {{"Website · Navigation", day("2026-03-02"), day("2026-03-05"), 7'200, 20'000, {0, 3}},
          {"API", day("2026-03-02"), std::nullopt, 1, 3, {2}},
          {"Website", day("2026-03-03"), std::nullopt, 1'800, 5'000, {1}}}},
        {GroupBy::Date,
         {{"Work on 2026-03-02", day("2026-03-02"), std::nullopt, 3'600, 10'000, {0, 2}},
          {"Work on 2026-03-03", day("2026-03-03"), std::nullopt, 1'800, 5'000, {1}},
          {"Work on 2026-03-05", day("2026-03-05"), std::nullopt, 3'601, 10'003, {3}}}},
    };
    for (const auto& c : cases) {
        const auto lines = draft_lines(sample_time(), {}, c.group_by);
        // Must stop the test on a mismatch, because the loop indexes both lists with the same
        // counter.
        ASSERT_EQ(lines.size(), c.lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const auto& want = c.lines[i];
            EXPECT_EQ(lines[i].description, want.description);
            EXPECT_EQ(lines[i].source_kind, SourceKind::Time);
            EXPECT_EQ(lines[i].service_start, want.start) << want.description;
            EXPECT_EQ(lines[i].service_end, want.end) << want.description;
            EXPECT_EQ(lines[i].quantity_seconds, want.quantity) << want.description;
            EXPECT_EQ(lines[i].amount, want.amount) << want.description;
            EXPECT_EQ(lines[i].time_sources, want.sources) << want.description;
        }
    }
}

// Grouping by project turns the sample time into two lines, so the items land at positions 2 and
// 3, in the order given.
TEST(MoneyRules, MilestonesBucketsAndPeriodsAreLinesOfTheirOwnAfterTheTime) {
    const std::vector<ItemSource> items = {
        {SourceKind::Milestone, "Launch", day("2026-03-06"), std::nullopt, 240'000},
        {SourceKind::Period, "Platform support", day("2026-03-01"), day("2026-03-31"), 150'000},
    };
    const auto lines = draft_lines(sample_time(), items, GroupBy::Project);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[2].source_kind, SourceKind::Milestone);
    EXPECT_EQ(lines[2].item, 0u);
    EXPECT_EQ(lines[2].quantity_seconds, 0);
    EXPECT_EQ(lines[3].source_kind, SourceKind::Period);
    EXPECT_EQ(lines[3].service_end, day("2026-03-31"));
    EXPECT_EQ(lines[3].amount, 150'000);
    EXPECT_TRUE(lines[3].time_sources.empty());
    EXPECT_EQ(parse_group_by("task"), GroupBy::Task);
    // An unknown grouping gives no value rather than falling back to a default.
    EXPECT_EQ(parse_group_by("client"), std::nullopt);
}

}  // namespace
}  // namespace kes::server::billing
