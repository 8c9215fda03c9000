#pragma once
// How money received changes an invoice's collection: a payment is taken only
// up to what is still due (never more than the total), and the collection
// state follows the amount paid. Also the invoice numbers of a workspace.
// Pure; thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

#include "kes/result.h"

namespace kes::server::billing {

// Total − paid, never below zero.
[[nodiscard]] std::int64_t amount_due(std::int64_t total, std::int64_t paid);

// "paid" once the total is covered, "partial" with some of it, else "unpaid".
[[nodiscard]] std::string_view collection_after(std::int64_t total, std::int64_t paid);

struct AppliedPayment {
    std::int64_t accepted = 0;  // the part of the payment the invoice takes
    std::int64_t paid = 0;      // the invoice's paid amount afterwards
    std::string_view state;     // its collection state afterwards

    friend bool operator==(const AppliedPayment&, const AppliedPayment&) = default;
};

// Applies a payment of `amount` cents. Refused when nothing is due or the
// amount is not positive; an amount above what is due is cut to it.
[[nodiscard]] Result<AppliedPayment> apply_payment(std::int64_t total, std::int64_t paid, std::int64_t amount);

// "INV-0001": the workspace's `sequence`-th issued invoice.
[[nodiscard]] std::string invoice_number(std::int64_t sequence);

}  // namespace kes::server::billing
