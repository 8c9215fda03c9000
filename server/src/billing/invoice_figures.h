#pragma once
// Money figures read from invoices: what clients still owe and what was issued.
// Pure; thread-safe.

#include <cstdint>
#include <optional>
#include <string_view>

#include "domain/invoices.h"
#include "util/time.h"

namespace kes::server::billing {

struct InvoiceState {
    IssuanceState issuance_state = IssuanceState::Local;
    CollectionState collection_state = CollectionState::Unpaid;
    std::int64_t total = 0;
    std::int64_t paid_amount = 0;
    std::optional<Seconds> issued_at;
};

// What the client still owes on an issued invoice: total − paid, never below
// zero; nothing for drafts, void invoices and settled ones.
[[nodiscard]] std::int64_t outstanding(const InvoiceState& invoice);

// The invoice's total when it was issued within [from, to); else 0.
[[nodiscard]] std::int64_t issued_within(const InvoiceState& invoice, Seconds from, Seconds to);

}  // namespace kes::server::billing
