/*
 * Computes invoice money in whole cents; adding half the divisor before dividing rounds half up
 * for amounts that are not negative.
 */
#include "billing/money.h"

namespace kes::server::billing {

// One second at 1800 is half a cent: 3600 / 3600 gives 1.
std::int64_t time_amount(std::int64_t seconds, std::int64_t rate) { return (seconds * rate + 1800) / 3600; }

std::int64_t tax_amount(std::int64_t taxable, std::int64_t tax_bps) { return (taxable * tax_bps + 5000) / 10000; }

Result<InvoiceTotals> invoice_totals(std::span<const std::int64_t> line_amounts, std::int64_t discount,
                                     std::int64_t tax_bps) {
    InvoiceTotals t;
    for (const auto amount : line_amounts) t.subtotal += amount;
    if (discount > t.subtotal) return fail("The discount cannot be larger than the subtotal.");
    t.discount = discount;
    // Subtotal 10000, discount 1000 and 825 basis points give 742.5, rounded to 743, and a total
    // of 9743.
    t.tax = tax_amount(t.subtotal - discount, tax_bps);
    t.total = t.subtotal - discount + t.tax;
    return t;
}

}  // namespace kes::server::billing
