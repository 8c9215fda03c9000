/*
 * Stores an invoice across four tables: the invoice with its two party snapshots, its lines, its
 * billed sources and its events. Column lists tie record fields to SQL names, and the same lists
 * build the statements, bind the values and read the rows, so their order has to agree in all
 * three. Where a row fills more than one record, each further list is read from an offset equal to
 * the columns before it. Lines and sources keep the order they were given through a stored
 * position, and events through a sequence number. No function here opens a transaction, so a
 * caller that needs several writes to stand or fall together must hold one.
 */
#include "storage/invoice_store.h"

#include "db/columns.h"
#include "util/crypto.h"

namespace kes::server::store {
namespace {

// What update_invoice writes; the rest is fixed when the draft is made.
constexpr db::Columns kInvoiceFields{
    db::column("number", &InvoiceRow::number),
    db::column("revision", &InvoiceRow::revision),
    db::column("issuance_state", &InvoiceRow::issuance_state),
    db::column("approval_state", &InvoiceRow::approval_state),
    db::column("collection_state", &InvoiceRow::collection_state),
    db::column("provider_url", &InvoiceRow::provider_url),
    db::column("provider_pdf", &InvoiceRow::provider_pdf),
    db::column("memo", &InvoiceRow::memo),
    db::column("po_reference", &InvoiceRow::po_reference),
    db::column("due_at", &InvoiceRow::due_at),
    db::column("subtotal", &InvoiceRow::subtotal),
    db::column("discount", &InvoiceRow::discount),
    db::column("tax_bps", &InvoiceRow::tax_bps),
    db::column("tax", &InvoiceRow::tax),
    db::column("total", &InvoiceRow::total),
    db::column("paid_amount", &InvoiceRow::paid_amount),
    db::column("approved_revision", &InvoiceRow::approved_revision),
    db::column("issued_at", &InvoiceRow::issued_at),
    db::column("voided_at", &InvoiceRow::voided_at),
};
// The five columns listed here are written on insert only. Together with the 19 of kInvoiceFields
// they make 24, the offset at which the party columns start in a full read.
constexpr auto kInvoiceColumns =
    db::Columns{
        db::column("id", &InvoiceRow::id),
        db::column("client_id", &InvoiceRow::client_id),
        db::column("provider", &InvoiceRow::provider),
        db::column("group_by", &InvoiceRow::group_by),
        db::column("created_at", &InvoiceRow::created_at),
    } +
    kInvoiceFields;

// Both parties share the PartySnapshot type but have columns of their own on the invoice row.
// update_invoice writes neither list, so they keep what the insert stored.
constexpr db::Columns kBusinessColumns{
    db::column("business_name", &PartySnapshot::name),
    db::column("business_email", &PartySnapshot::email),
    db::column("business_address", &PartySnapshot::address),
};

constexpr db::Columns kClientColumns{
    db::column("client_name", &PartySnapshot::name),
    db::column("client_email", &PartySnapshot::email),
    db::column("client_address", &PartySnapshot::address),
};

// What a list of invoices reads of each (see list_invoice_summaries).
constexpr db::Columns kSummaryColumns{
    db::column("id", &InvoiceRow::id),
    db::column("client_id", &InvoiceRow::client_id),
    db::column("number", &InvoiceRow::number),
    db::column("revision", &InvoiceRow::revision),
    db::column("issuance_state", &InvoiceRow::issuance_state),
    db::column("approval_state", &InvoiceRow::approval_state),
    db::column("collection_state", &InvoiceRow::collection_state),
    db::column("due_at", &InvoiceRow::due_at),
    db::column("total", &InvoiceRow::total),
    db::column("paid_amount", &InvoiceRow::paid_amount),
    db::column("issued_at", &InvoiceRow::issued_at),
    db::column("created_at", &InvoiceRow::created_at),
};

constexpr db::Columns kSummaryClientColumns{db::column("client_name", &PartySnapshot::name)};

constexpr db::Columns kLineColumns{
    db::column("id", &InvoiceLineRow::id),
    db::column("description", &InvoiceLineRow::description),
    db::column("service_start", &InvoiceLineRow::service_start),
    db::column("service_end", &InvoiceLineRow::service_end),
    db::column("source_kind", &InvoiceLineRow::source_kind),
    db::column("quantity_seconds", &InvoiceLineRow::quantity_seconds),
    db::column("amount", &InvoiceLineRow::amount),
};

// A source id lives in one of four columns, chosen by its kind, and COALESCE folds them back into
// one field. As that is an expression and not a column, this list serves reading only, and
// insert_invoice spells out its own columns.
constexpr db::Columns kSourceColumns{
    db::column("id", &InvoiceSourceRow::id),
    db::column("line_id", &InvoiceSourceRow::line_id),
    db::column("kind", &InvoiceSourceRow::kind),
    db::column("COALESCE(time_entry_id, milestone_id, bucket_id, period_id)", &InvoiceSourceRow::source_id),
    db::column("description", &InvoiceSourceRow::description),
    db::column("actual_seconds", &InvoiceSourceRow::actual_seconds),
    db::column("billed_seconds", &InvoiceSourceRow::billed_seconds),
    db::column("rate", &InvoiceSourceRow::rate),
    db::column("amount", &InvoiceSourceRow::amount),
};

constexpr db::Columns kEventColumns{
    db::column("action", &InvoiceEventRow::action),
    db::column("revision", &InvoiceEventRow::revision),
    db::column("created_at", &InvoiceEventRow::created_at),
};

// The text ends in a space so that callers can append their WHERE clause directly.
const std::string& select_invoice_sql() {
    static const std::string sql = "SELECT " + kInvoiceColumns.list() + ", " + kBusinessColumns.list() + ", " +
                                   kClientColumns.list() + " FROM invoices ";
    return sql;
}

// Column indexes start at 0: the invoice takes 0 to 23, the business 24 to 26 and the client 27 to
// 29. This follows the order of the lists in select_invoice_sql, and changing one without the
// other would put values in the wrong fields.
std::vector<InvoiceRow> read_invoices(db::Cursor& cur) {
    return db::read_all(cur, [](const db::Cursor& row) {
        auto invoice = kInvoiceColumns.read(row);
        kBusinessColumns.read_into(row, invoice.business, kInvoiceColumns.count);
        kClientColumns.read_into(row, invoice.client, kInvoiceColumns.count + kBusinessColumns.count);
        return invoice;
    });
}

// Gives the source id only when the kind matches, and null otherwise. A milestone source thus
// binds null, its id, null, null to the four id columns, which is what lets COALESCE find it
// again.
std::optional<std::string> if_kind(const InvoiceSourceRow& s, SourceKind kind) {
    if (s.kind != kind) return std::nullopt;
    return s.source_id;
}

}  // namespace

// Writes the invoice row first, then its lines, then its sources. Line ids are stored as given,
// because each source names its line by that id; only a source may come without an id of its own.
void insert_invoice(db::Connection& db, const std::string& ws, const InvoiceRow& invoice,
                    const std::vector<InvoiceLineRow>& lines, const std::vector<InvoiceSourceRow>& sources) {
    static const std::string insert = "INSERT INTO invoices (workspace_id, updated_at, " + kInvoiceColumns.list() +
                                      ", " + kBusinessColumns.list() + ", " + kClientColumns.list() + ") VALUES (?, ?, " +
                                      kInvoiceColumns.placeholders() + ", " + kBusinessColumns.placeholders() + ", " +
                                      kClientColumns.placeholders() + ")";
    // updated_at starts out equal to created_at.
    db.exec(insert, ws, invoice.created_at, kInvoiceColumns.values(invoice), kBusinessColumns.values(invoice.business),
            kClientColumns.values(invoice.client));
    static const std::string insert_line = kLineColumns.insert_sql("invoice_lines", "invoice_id, position");
    std::int64_t position = 0;
    for (const auto& line : lines) db.exec(insert_line, invoice.id, position++, kLineColumns.values(line));
    position = 0;
    // One id is made for each source in a single call, and those of sources that bring their own
    // id go unused.
    const auto fresh_ids = new_uuids(sources.size());
    for (const auto& s : sources) {
        // Looked up before the insert because position++ sits among its arguments, whose order of
        // evaluation C++ does not fix.
        const auto& fresh_id = fresh_ids[static_cast<std::size_t>(position)];
        db.exec("INSERT INTO invoice_sources (id, invoice_id, line_id, position, kind, time_entry_id, milestone_id, "
                "bucket_id, period_id, description, actual_seconds, billed_seconds, rate, amount) "
                "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                s.id.empty() ? fresh_id : s.id, invoice.id, s.line_id, position++, s.kind, if_kind(s, SourceKind::Time),
                if_kind(s, SourceKind::Milestone), if_kind(s, SourceKind::Bucket),
                if_kind(s, SourceKind::Period), s.description, s.actual_seconds,
                s.billed_seconds, s.rate, s.amount);
    }
}

// Takes the whole record but writes only kInvoiceFields, so a change to the client, provider,
// grouping or either party is ignored here. The values are bound in the order of the statement:
// the fields, then updated_at, then the two keys.
void update_invoice(db::Connection& db, const std::string& ws, const InvoiceRow& i, Seconds now) {
    static const std::string sql =
        kInvoiceFields.update_sql("invoices", "id = ? AND workspace_id = ?", "updated_at");
    db.exec(sql, kInvoiceFields.values(i), now, i.id, ws);
}

// The line must belong to the given invoice, or nothing changes. There is no workspace argument,
// so matching the invoice to its workspace is up to the caller.
void set_line_description(db::Connection& db, const std::string& invoice_id, const std::string& line_id,
                          const std::string& description) {
    db.exec("UPDATE invoice_lines SET description = ? WHERE id = ? AND invoice_id = ?", description, line_id,
            invoice_id);
}

void add_invoice_event(db::Connection& db, const std::string& invoice_id, const std::string& action,
                       std::int64_t revision, Seconds now) {
    // The next sequence is worked out inside the insert. An aggregate without GROUP BY yields one
    // row even when nothing matches, so the first event gets 0 + 1 = 1, and one added after
    // sequence 3 gets 4.
    db.exec("INSERT INTO invoice_events (id, invoice_id, sequence, action, revision, created_at) "
            "SELECT ?, ?, COALESCE(MAX(sequence), 0) + 1, ?, ?, ? FROM invoice_events WHERE invoice_id = ?",
            new_uuid(), invoice_id, action, revision, now, invoice_id);
}

// An id that exists in another workspace gives nullopt, just like an unknown one.
std::optional<InvoiceRow> find_invoice(db::Connection& db, const std::string& ws, const std::string& id) {
    static const std::string sql = select_invoice_sql() + "WHERE id = ? AND workspace_id = ?";
    auto cur = db.query(sql, id, ws);
    auto rows = read_invoices(cur);
    if (rows.empty()) return std::nullopt;
    // front() returns a reference, so without the move the whole record would be copied.
    return std::move(rows.front());
}

std::vector<InvoiceRow> list_invoices(db::Connection& db, const std::string& ws) {
    // The id settles the order of invoices created at the same time.
    static const std::string sql = select_invoice_sql() + "WHERE workspace_id = ? ORDER BY created_at DESC, id";
    auto cur = db.query(sql, ws);
    return read_invoices(cur);
}

std::vector<InvoiceRow> list_invoice_summaries(db::Connection& db, const std::string& ws) {
    static const std::string sql = "SELECT " + kSummaryColumns.list() + ", " + kSummaryClientColumns.list() +
                                   " FROM invoices WHERE workspace_id = ? ORDER BY created_at DESC, id";
    std::vector<InvoiceRow> rows;
    auto cur = db.query(sql, ws);
    while (cur.next()) {
        // Read in place: an invoice record is large to build and move.
        auto& invoice = rows.emplace_back();
        kSummaryColumns.read_into(cur, invoice);
        // The client name follows the 12 summary columns, so it is read at index 12.
        kSummaryClientColumns.read_into(cur, invoice.client, kSummaryColumns.count);
    }
    return rows;
}

std::vector<InvoiceLineRow> invoice_lines(db::Connection& db, const std::string& invoice_id) {
    static const std::string sql =
        "SELECT " + kLineColumns.list() + " FROM invoice_lines WHERE invoice_id = ? ORDER BY position";
    auto cur = db.query(sql, invoice_id);
    return kLineColumns.read_all(cur);
}

std::vector<InvoiceSourceRow> invoice_sources(db::Connection& db, const std::string& invoice_id) {
    static const std::string sql =
        "SELECT " + kSourceColumns.list() + " FROM invoice_sources WHERE invoice_id = ? ORDER BY position";
    auto cur = db.query(sql, invoice_id);
    return kSourceColumns.read_all(cur);
}

// Ordered by sequence and not by time, so events recorded at the same moment keep the order they
// were added in.
std::vector<InvoiceEventRow> invoice_events(db::Connection& db, const std::string& invoice_id) {
    static const std::string sql =
        "SELECT " + kEventColumns.list() + " FROM invoice_events WHERE invoice_id = ? ORDER BY sequence";
    auto cur = db.query(sql, invoice_id);
    return kEventColumns.read_all(cur);
}

// Lines hold no workspace, so the join to invoices supplies it. The alias l is needed because both
// tables have an id column. Unlike the invoice lists, this runs from the oldest invoice to the
// newest.
std::vector<ExportLine> workspace_invoice_lines(db::Connection& db, const std::string& ws) {
    static const std::string sql = "SELECT " + kLineColumns.list("l") +
                                   ", l.invoice_id FROM invoice_lines l JOIN invoices i ON i.id = l.invoice_id "
                                   "WHERE i.workspace_id = ? ORDER BY i.created_at, i.id, l.position";
    auto cur = db.query(sql, ws);
    return db::read_all(cur, [](const db::Cursor& row) {
        // invoice_id is selected after the seven line columns, hence at index 7.
        return ExportLine{row.get<std::string>(kLineColumns.count), kLineColumns.read(row)};
    });
}

}  // namespace kes::server::store
