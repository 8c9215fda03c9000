#pragma once
// The reply records of the billing endpoints: an invoice with its lines,
// sources and timeline, a bucket's ledger, and the billable sources.

#include <vector>

#include <nlohmann/json.hpp>

#include "services/billing_sources.h"
#include "services/invoices.h"
#include "services/portal.h"
#include "billing/hour_ledger.h"
#include "domain/payments.h"

namespace kes::server {

// The invoice record itself, as the detail and the portal show it.
[[nodiscard]] nlohmann::json invoice_json(const Invoice& invoice);
[[nodiscard]] nlohmann::json invoice_lines_json(const std::vector<InvoiceLine>& lines);
[[nodiscard]] nlohmann::json operation_json(const PaymentOperation& operation);
[[nodiscard]] nlohmann::json invoice_detail_json(const invoices::InvoiceDetail& detail);
// Only what the client may see: never sources, timeline or private figures.
[[nodiscard]] nlohmann::json portal_json(const portal::View& view);
[[nodiscard]] nlohmann::json ledger_json(const std::vector<billing::LedgerEntry>& rows);
[[nodiscard]] nlohmann::json billable_sources_json(const std::vector<billing_sources::EligibleSource>& sources);

}  // namespace kes::server
