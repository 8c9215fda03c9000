#pragma once
// The reply records of the billing endpoints: an invoice with its lines,
// sources and timeline, a bucket's ledger, and the billable sources.

#include <vector>

#include <nlohmann/json.hpp>

#include "services/billing_sources.h"
#include "services/invoices.h"
#include "storage/bucket_store.h"

namespace kes::server {

[[nodiscard]] nlohmann::json invoice_detail_json(const invoices::InvoiceDetail& detail);
[[nodiscard]] nlohmann::json ledger_json(const std::vector<store::LedgerRow>& rows);
[[nodiscard]] nlohmann::json billable_sources_json(const std::vector<billing_sources::EligibleSource>& sources);

}  // namespace kes::server
