/*
 * Derives owed and issued amounts from an invoice's states, total and dates.
 */
#include "billing/invoice_figures.h"

#include <algorithm>

namespace kes::server::billing {

std::int64_t outstanding(const InvoiceState& invoice) {
    if (invoice.issuance_state != IssuanceState::Issued) return 0;
    // These two states owe nothing whatever the amounts say.
    if (invoice.collection_state == CollectionState::Paid || invoice.collection_state == CollectionState::Refunded) return 0;
    return std::max<std::int64_t>(0, invoice.total - invoice.paid_amount);
}

std::int64_t issued_within(const InvoiceState& invoice, Seconds from, Seconds to) {
    if (invoice.issuance_state == IssuanceState::Local || invoice.issuance_state == IssuanceState::Void || !invoice.issued_at) return 0;
    // The end is exclusive, so an invoice on the boundary of two adjoining ranges counts in only
    // one.
    return *invoice.issued_at >= from && *invoice.issued_at < to ? invoice.total : 0;
}

}  // namespace kes::server::billing
