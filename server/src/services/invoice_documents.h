#pragma once
// Invoices as PDF documents: for the signed-in owner and for the holder of the
// client's private link, each the client-facing paper only (never sources,
// notes, timeline or profitability). Dates read in the workspace's time zone.
// Runs its own read transaction.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain.h"
#include "domain/invoices.h"

namespace kes::server::invoice_documents {

struct Document {
    std::string file_name;  // "kestrum-invoice-{number}.pdf"
    std::string bytes;
};

// The PDF of an invoice as its owner downloads or mails it; `payment_link` is
// printed while it is issued and unpaid. 404 for an unknown or void invoice.
[[nodiscard]] Outcome<Document> owner_pdf(db::Connection& db, const std::string& ws, const std::string& id);

// The PDF behind a private link, with that link to pay; refused as the portal
// refuses the token (404, or 429 after too many unknown tokens).
[[nodiscard]] Outcome<Document> portal_pdf(db::Connection& db, const std::string& token, const std::string& address,
                                           const std::string& app_url, Seconds now);

// The document of an invoice already read; no database work, so it can run
// after the reading transaction has ended.
[[nodiscard]] Document render(const Invoice& invoice, const std::vector<InvoiceLine>& lines,
                              const std::string& zone, const std::optional<std::string>& payment_link);

// The workspace's time zone, in the caller's transaction ("UTC" when unknown).
[[nodiscard]] std::string workspace_zone(db::Connection& db, const std::string& ws);

}  // namespace kes::server::invoice_documents
