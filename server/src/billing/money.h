#pragma once
// Money arithmetic of invoices: integer cents, every rounding half-up to the
// cent at exactly one place. Pure; thread-safe.

#include <cstdint>
#include <span>

#include "kes/result.h"

namespace kes::server::billing {

// The most one invoice may total, in cents (1,000,000.00): drafts, revisions
// and approvals all stop here.
inline constexpr std::int64_t kMaxInvoiceTotal = 100'000'000;
inline constexpr const char* kInvoiceTotalTooLarge =
    "An invoice can total at most 1,000,000.00 USD. Put the work on more than one invoice.";

// Cents for `seconds` of work at `rate` cents per hour, rounded half-up:
// (seconds × rate + 1800) ÷ 3600, rounded down. A product too large for 64
// bits gives the largest amount, which every total refuses, never a wrapped one.
[[nodiscard]] std::int64_t time_amount(std::int64_t seconds, std::int64_t rate);

// a + b, or the largest amount when the sum would not fit.
[[nodiscard]] std::int64_t add_amounts(std::int64_t a, std::int64_t b);

// Exclusive tax of `taxable` cents at `tax_bps` basis points, rounded half-up.
[[nodiscard]] std::int64_t tax_amount(std::int64_t taxable, std::int64_t tax_bps);

struct InvoiceTotals {
    std::int64_t subtotal = 0;  // the exact sum of the line amounts
    std::int64_t discount = 0;
    std::int64_t tax = 0;  // on subtotal − discount
    std::int64_t total = 0;  // subtotal − discount + tax

    friend bool operator==(const InvoiceTotals&, const InvoiceTotals&) = default;
};

// The totals of lines with a discount and an exclusive tax. A discount above
// the subtotal is refused: a negative total is never an invoice; so is a total
// above kMaxInvoiceTotal.
[[nodiscard]] Result<InvoiceTotals> invoice_totals(std::span<const std::int64_t> line_amounts, std::int64_t discount,
                                                   std::int64_t tax_bps);

}  // namespace kes::server::billing
