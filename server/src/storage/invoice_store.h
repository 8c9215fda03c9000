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

struct PartySnapshot {
    std::string name;
    std::string email;
    std::string address;
};

struct InvoiceRow {
    std::string id;
    std::string client_id;
    std::optional<std::string> number;  // given at issuance
    std::int64_t revision = 1;
    IssuanceState issuance_state = IssuanceState::Local;
    ApprovalState approval_state = ApprovalState::Draft;
    CollectionState collection_state = CollectionState::Unpaid;
    std::string provider;  // "demo" or "stripe_test"
    std::optional<std::string> provider_url;
    std::optional<std::string> provider_pdf;
    std::string group_by;
    std::string memo;
    std::string po_reference;
    Seconds due_at = 0;
    std::int64_t subtotal = 0;
    std::int64_t discount = 0;
    std::int64_t tax_bps = 0;
    std::int64_t tax = 0;
    std::int64_t total = 0;
    std::int64_t paid_amount = 0;
    PartySnapshot business;
    PartySnapshot client;
    std::optional<std::int64_t> approved_revision;
    std::optional<Seconds> issued_at;
    std::optional<Seconds> voided_at;
    Seconds created_at = 0;
};

struct InvoiceLineRow {
    std::string id;
    std::string description;
    std::string service_start;  // YYYY-MM-DD
    std::optional<std::string> service_end;
    SourceKind source_kind = SourceKind::Time;
    std::int64_t quantity_seconds = 0;
    std::int64_t amount = 0;
};

// Stored with the source's id in the column of its kind (time_entry_id,
// milestone_id, bucket_id or period_id).
struct InvoiceSourceRow {
    std::string id;
    std::string line_id;
    SourceKind kind = SourceKind::Time;
    std::string source_id;  // the entry, milestone, bucket or period
    std::optional<std::string> description;
    std::optional<std::int64_t> actual_seconds;  // time only
    std::optional<std::int64_t> billed_seconds;
    std::optional<std::int64_t> rate;
    std::int64_t amount = 0;
};

struct InvoiceEventRow {
    std::string action;
    std::int64_t revision = 0;
    Seconds created_at = 0;
};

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
