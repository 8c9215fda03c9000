/*
 * Checks an invoice's states and issue time before its amounts, so an invoice that does not count
 * gives 0 whatever its total.
 */
#include "billing/invoice_figures.h"

#include <algorithm>

namespace kes::server::billing {

std::int64_t outstanding(const InvoiceState& invoice) {
    if (invoice.issuance_state != "issued") return 0;
    if (invoice.collection_state == "paid" || invoice.collection_state == "refunded") return 0;
    return std::max<std::int64_t>(0, invoice.total - invoice.paid_amount);
}

std::int64_t issued_within(const InvoiceState& invoice, Seconds from, Seconds to) {
    if (invoice.issuance_state == "local" || invoice.issuance_state == "void" || !invoice.issued_at) return 0;
    // The end is exclusive, so adjoining ranges count an invoice issued on their boundary once.
    return *invoice.issued_at >= from && *invoice.issued_at < to ? invoice.total : 0;
}

}  // namespace kes::server::billing
