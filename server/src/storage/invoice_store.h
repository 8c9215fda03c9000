#pragma once
// Storage of invoices with their lines, billed sources and timeline, scoped by
// workspace id. Lines and sources belong to their invoice, so they are read and
// written only through it.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/invoices.h"
#include "util/time.h"

namespace kes::server::store {

// Invoices are stored as their domain records are.
using InvoiceRow = Invoice;
using InvoiceLineRow = InvoiceLine;
using InvoiceSourceRow = InvoiceSource;
using InvoiceEventRow = InvoiceEvent;






// Inserts the invoice with its lines and sources in their given order.
void insert_invoice(db::Connection& db, const std::string& ws, const InvoiceRow& invoice,
                    const std::vector<InvoiceLineRow>& lines, const std::vector<InvoiceSourceRow>& sources);
// Writes the states, revision, terms and totals.
void update_invoice(db::Connection& db, const std::string& ws, const InvoiceRow& invoice, Seconds now);
void set_line_description(db::Connection& db, const std::string& invoice_id, const std::string& line_id,
                          const std::string& description);
void add_invoice_event(db::Connection& db, const std::string& invoice_id, const std::string& action,
                       std::int64_t revision, Seconds now);

[[nodiscard]] std::optional<InvoiceRow> find_invoice(db::Connection& db, const std::string& ws, const std::string& id);
// Newest first.
[[nodiscard]] std::vector<InvoiceRow> list_invoices(db::Connection& db, const std::string& ws);
// The same, with only what a list of invoices shows and its figures need: the
// number, revision, states, total, amount paid, dates and the client's id and
// name. The business party, the client's email and address, memo, reference,
// provider links, subtotal, discount, tax and approval fields are left empty.
// A workspace keeps every invoice, so the snapshot reads no more of each than this.
[[nodiscard]] std::vector<InvoiceRow> list_invoice_summaries(db::Connection& db, const std::string& ws);
[[nodiscard]] std::vector<InvoiceLineRow> invoice_lines(db::Connection& db, const std::string& invoice_id);
[[nodiscard]] std::vector<InvoiceSourceRow> invoice_sources(db::Connection& db, const std::string& invoice_id);
[[nodiscard]] std::vector<InvoiceEventRow> invoice_events(db::Connection& db, const std::string& invoice_id);

struct ExportLine {
    std::string invoice_id;
    InvoiceLineRow line;
};
// Every line of the workspace's invoices, invoice by invoice.
[[nodiscard]] std::vector<ExportLine> workspace_invoice_lines(db::Connection& db, const std::string& ws);

}  // namespace kes::server::store
