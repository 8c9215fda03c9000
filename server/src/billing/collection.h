#pragma once
// How money received changes an invoice's collection: every payment the
// provider confirms is kept whole, the part over what was due is an
// overpayment that needs a refund, and the collection state follows what was
// paid and refunded. Also the invoice numbers of a workspace.
// Pure; thread-safe.

#include <cstdint>
#include <string>
#include <string_view>

#include "domain/invoices.h"
#include "kes/result.h"

namespace kes::server::billing {

// Total − paid, never below zero.
[[nodiscard]] std::int64_t amount_due(std::int64_t total, std::int64_t paid);

// "refunded" once refunds take back all that was paid, "needs_refund" while
// more is held than the total, "paid" once the total is covered (a part
// refunded leaves it paid), "partial" with some of it, else "unpaid".
[[nodiscard]] CollectionState collection_after(std::int64_t total, std::int64_t paid, std::int64_t refunded = 0);

// Whether the state means the total was collected.
[[nodiscard]] bool settled(CollectionState collection_state);

struct AppliedPayment {
    std::int64_t paid = 0;    // the invoice's paid amount afterwards
    std::int64_t excess = 0;  // the part of the payment over what was due
    CollectionState state = CollectionState::Unpaid;  // its collection state afterwards

    friend bool operator==(const AppliedPayment&, const AppliedPayment&) = default;
};

// Applies a payment of `amount` cents to an invoice that has `paid` and had
// `refunded` of it given back. The whole amount is taken, since the money is
// already held; refused only when the amount is not positive or the sum would
// not fit.
[[nodiscard]] Result<AppliedPayment> apply_payment(std::int64_t total, std::int64_t paid, std::int64_t refunded,
                                                   std::int64_t amount);

// "INV-0001": the workspace's `sequence`-th issued invoice.
[[nodiscard]] std::string invoice_number(std::int64_t sequence);

}  // namespace kes::server::billing
