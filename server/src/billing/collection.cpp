#include "billing/collection.h"

#include <algorithm>

namespace kes::server::billing {

std::int64_t amount_due(std::int64_t total, std::int64_t paid) { return std::max<std::int64_t>(0, total - paid); }

std::string_view collection_after(std::int64_t total, std::int64_t paid, std::int64_t refunded) {
    const auto held = paid - refunded;
    if (refunded > 0 && held <= 0) return "refunded";
    if (held > total) return "needs_refund";
    if (paid >= total) return "paid";
    return paid > 0 ? "partial" : "unpaid";
}

bool settled(std::string_view collection_state) {
    return collection_state == "paid" || collection_state == "needs_refund";
}

Result<AppliedPayment> apply_payment(std::int64_t total, std::int64_t paid, std::int64_t refunded,
                                     std::int64_t amount) {
    if (amount <= 0) return fail("A payment must be more than zero.");
    std::int64_t after = 0;
    if (__builtin_add_overflow(paid, amount, &after)) return fail("This payment is too large to record.");
    const auto excess = std::max<std::int64_t>(0, amount - amount_due(total, paid));
    return AppliedPayment{after, excess, collection_after(total, after, refunded)};
}

std::string invoice_number(std::int64_t sequence) {
    std::string digits = std::to_string(sequence);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return "INV-" + digits;
}

}  // namespace kes::server::billing
