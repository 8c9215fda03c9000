/*
 * Works out what a payment does to an invoice from its total, paid and refunded amounts.
 * apply_payment combines the other figures, and the state is derived afresh from the amounts each
 * time.
 */
#include "billing/collection.h"

#include <algorithm>

namespace kes::server::billing {

std::int64_t amount_due(std::int64_t total, std::int64_t paid) { return std::max<std::int64_t>(0, total - paid); }

CollectionState collection_after(std::int64_t total, std::int64_t paid, std::int64_t refunded) {
    const auto held = paid - refunded;
    // Order matters: a full refund is caught before the paid test, which ignores refunds. A zero
    // total with nothing paid ends up as Paid.
    if (refunded > 0 && held <= 0) return CollectionState::Refunded;
    if (held > total) return CollectionState::NeedsRefund;
    if (paid >= total) return CollectionState::Paid;
    return paid > 0 ? CollectionState::Partial : CollectionState::Unpaid;
}

bool settled(CollectionState collection_state) {
    return collection_state == CollectionState::Paid || collection_state == CollectionState::NeedsRefund;
}

Result<AppliedPayment> apply_payment(std::int64_t total, std::int64_t paid, std::int64_t refunded,
                                     std::int64_t amount) {
    if (amount <= 0) return fail("A payment must be more than zero.");
    std::int64_t after = 0;
    if (__builtin_add_overflow(paid, amount, &after)) return fail("This payment is too large to record.");
    // Excess is measured against the due amount before this payment: total 10000, paid 8000 and
    // amount 5000 give 3000.
    const auto excess = std::max<std::int64_t>(0, amount - amount_due(total, paid));
    return AppliedPayment{after, excess, collection_after(total, after, refunded)};
}

std::string invoice_number(std::int64_t sequence) {
    std::string digits = std::to_string(sequence);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return "INV-" + digits;
}

}  // namespace kes::server::billing
