/*
 * Works out what a payment does to an invoice from its total and paid amount alone: what is due
 * caps the payment, and the new paid sum decides the state.
 */
#include "billing/collection.h"

#include <algorithm>

namespace kes::server::billing {

std::int64_t amount_due(std::int64_t total, std::int64_t paid) { return std::max<std::int64_t>(0, total - paid); }

std::string_view collection_after(std::int64_t total, std::int64_t paid) {
    // Tested first, so a total of 0 counts as "paid" before money arrives.
    if (paid >= total) return "paid";
    return paid > 0 ? "partial" : "unpaid";
}

Result<AppliedPayment> apply_payment(std::int64_t total, std::int64_t paid, std::int64_t amount) {
    const auto due = amount_due(total, paid);
    if (due == 0) return fail("Nothing is due on this invoice.");
    if (amount <= 0) return fail("A payment must be more than zero.");
    // With total 1000, paid 700 and amount 500, only 300 is accepted and the state becomes "paid".
    const auto accepted = std::min(amount, due);
    return AppliedPayment{accepted, paid + accepted, collection_after(total, paid + accepted)};
}

std::string invoice_number(std::int64_t sequence) {
    std::string digits = std::to_string(sequence);
    if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
    return "INV-" + digits;
}

}  // namespace kes::server::billing
