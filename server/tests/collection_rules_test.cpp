// How a payment changes what an invoice has collected.

#include <gtest/gtest.h>

#include "billing/collection.h"

namespace kes::server::billing {
namespace {

// Pins how a payment is applied to an invoice and how invoice numbers are written. The expected
// triple reads as the part taken, the new paid sum and the status. With a total of 10,000 and
// 4,000 already paid, an offer of 9,000 takes 6,000, which brings the paid sum to 10,000 and the
// status to "paid".
TEST(CollectionRules, APaymentIsTakenOnlyUpToWhatIsDue) {
    struct Case {
        std::int64_t total, paid, amount;
        AppliedPayment expected;
    };
    const Case cases[] = {
        {10'000, 0, 10'000, {10'000, 10'000, "paid"}},
        {10'000, 0, 4'000, {4'000, 4'000, "partial"}},
        {10'000, 4'000, 6'000, {6'000, 10'000, "paid"}},
        {10'000, 4'000, 9'000, {6'000, 10'000, "paid"}},  // never more than the total
        {10'000, 0, 1, {1, 1, "partial"}},
    };
    for (const auto& c : cases) {
        const auto applied = apply_payment(c.total, c.paid, c.amount);
        ASSERT_TRUE(applied) << c.total << " " << c.paid << " " << c.amount;
        EXPECT_EQ(*applied, c.expected) << c.total << " " << c.paid << " " << c.amount;
    }
}

TEST(CollectionRules, NothingDueOrNothingPaidIsRefused) {
    // A refusal comes back as a value carrying text, not as an exception. Only the fully paid case
    // fixes the wording.
    EXPECT_EQ(apply_payment(10'000, 10'000, 100).error(), "Nothing is due on this invoice.");
    EXPECT_FALSE(apply_payment(0, 0, 100));
    EXPECT_FALSE(apply_payment(10'000, 0, 0));
    EXPECT_FALSE(apply_payment(10'000, 0, -5));
}

TEST(CollectionRules, InvoiceNumbersCountFromOneWithFourDigitsAtLeast) {
    EXPECT_EQ(invoice_number(1), "INV-0001");
    EXPECT_EQ(invoice_number(42), "INV-0042");
    EXPECT_EQ(invoice_number(12'345), "INV-12345");
}

}  // namespace
}  // namespace kes::server::billing
