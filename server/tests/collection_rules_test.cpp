// How a payment changes what an invoice has collected.

#include <gtest/gtest.h>

#include <cstdint>

#include "billing/collection.h"

namespace kes::server::billing {
namespace {

// Checks the payment arithmetic as pure functions over amounts, with no server or database.
// apply_payment adds one payment to the running totals, collection_after names the state those
// totals give, and invoice_number formats the sequence.
TEST(CollectionRules, APaymentIsKeptWholeAndWhatIsOverTheDueAmountNeedsARefund) {
    struct Case {
        std::int64_t total, paid, refunded, amount;
        // Expected, in order: the new paid total, the part over the due amount, and the state.
        // With 4'000 paid of 10'000, another 9'000 gives 13'000 and 3'000 over.
        AppliedPayment expected;
    };
    const Case cases[] = {
        {10'000, 0, 0, 10'000, {10'000, 0, CollectionState::Paid}},
        {10'000, 0, 0, 4'000, {4'000, 0, CollectionState::Partial}},
        {10'000, 4'000, 0, 6'000, {10'000, 0, CollectionState::Paid}},
        {10'000, 4'000, 0, 9'000, {13'000, 3'000, CollectionState::NeedsRefund}},
        {10'000, 10'000, 0, 10'000, {20'000, 10'000, CollectionState::NeedsRefund}},  // a charge racing a payment
        {10'000, 0, 0, 1, {1, 0, CollectionState::Partial}},
        {0, 0, 0, 100, {100, 100, CollectionState::NeedsRefund}},
    };
    for (const auto& c : cases) {
        const auto applied = apply_payment(c.total, c.paid, c.refunded, c.amount);
        ASSERT_TRUE(applied) << c.total << " " << c.paid << " " << c.amount;
        EXPECT_EQ(*applied, c.expected) << c.total << " " << c.paid << " " << c.amount;
    }
    EXPECT_FALSE(apply_payment(10'000, 0, 0, 0));
    EXPECT_FALSE(apply_payment(10'000, 0, 0, -5));
    // The sum would pass INT64_MAX, so no result comes back instead of a wrapped total.
    EXPECT_FALSE(apply_payment(10'000, INT64_MAX - 1, 0, 5));
}

TEST(CollectionRules, TheStateFollowsWhatWasPaidAndRefunded) {
    struct Case {
        std::int64_t total, paid, refunded;
        std::string_view state;
    };
    // A partial refund leaves the invoice "paid", not "partial", though only 20'000 of 30'000 is
    // kept.
    const Case cases[] = {
        {30'000, 0, 0, "unpaid"},
        {30'000, 10'000, 0, "partial"},
        {30'000, 30'000, 10'000, "paid"},  // a part refunded
        {30'000, 30'000, 30'000, "refunded"},
        {30'000, 60'000, 0, "needs_refund"},
        {30'000, 60'000, 30'000, "paid"},  // the excess given back
        {0, 0, 0, "paid"},                 // nothing was ever due
    };
    for (const auto& c : cases) {
        EXPECT_EQ(word(collection_after(c.total, c.paid, c.refunded)), c.state) << c.total << " " << c.paid << " " << c.refunded;
    }
}

TEST(CollectionRules, InvoiceNumbersCountFromOneWithFourDigitsAtLeast) {
    EXPECT_EQ(invoice_number(1), "INV-0001");
    EXPECT_EQ(invoice_number(42), "INV-0042");
    // Four digits is a minimum width; longer numbers aren't cut.
    EXPECT_EQ(invoice_number(12'345), "INV-12345");
}

}  // namespace
}  // namespace kes::server::billing
