/*
 * Integer money arithmetic for invoices. Line amounts saturate at the largest value instead of
 * wrapping, and invoice_totals turns anything over the cap into a failure.
 */
#include "billing/money.h"

#include <limits>

namespace kes::server::billing {

namespace {
constexpr std::int64_t kLargest = std::numeric_limits<std::int64_t>::max();
}

std::int64_t time_amount(std::int64_t seconds, std::int64_t rate) {
    std::int64_t product = 0;
    // Adding half of 3600 rounds to the nearest unit: 5400 seconds at 1001 is 1501.5 and gives
    // 1502.
    if (__builtin_mul_overflow(seconds, rate, &product) || __builtin_add_overflow(product, 1800, &product)) {
        return kLargest;
    }
    return product / 3600;
}

std::int64_t add_amounts(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? kLargest : sum;
}

// Basis points with halves rounded up: 1005 at 1000 gives 101.
std::int64_t tax_amount(std::int64_t taxable, std::int64_t tax_bps) { return (taxable * tax_bps + 5000) / 10000; }

Result<InvoiceTotals> invoice_totals(std::span<const std::int64_t> line_amounts, std::int64_t discount,
                                     std::int64_t tax_bps) {
    InvoiceTotals t;
    for (const auto amount : line_amounts) {
        t.subtotal = add_amounts(t.subtotal, amount);
        // Checked after each addition, so a saturated sum is refused at once.
        if (t.subtotal > kMaxInvoiceTotal) return fail(kInvoiceTotalTooLarge);
    }
    // Keeps the taxable amount below from going negative.
    if (discount > t.subtotal) return fail("The discount cannot be larger than the subtotal.");
    t.discount = discount;
    // Within the cap, so neither the tax nor the total can overflow.
    t.tax = tax_amount(t.subtotal - discount, tax_bps);
    t.total = t.subtotal - discount + t.tax;
    if (t.total > kMaxInvoiceTotal) return fail(kInvoiceTotalTooLarge);
    return t;
}

}  // namespace kes::server::billing
