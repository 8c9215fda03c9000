/*
 * Turns a workspace's records into CSV text, one function per kind, with render choosing between
 * them inside a single read transaction. Each function writes a header row, then one row per
 * record through csv_row, so header and values must keep the same order and number of columns.
 * Money goes out in whole cents and durations in seconds. Ledger and payment rows hold only ids of
 * related records, so lookup maps are built first to add the names; a failed lookup leaves the
 * cell blank and keeps the row.
 */
#include "services/exports.h"

#include <algorithm>
#include <unordered_map>

#include "billing/time_charge.h"
#include "services/csv.h"
#include "services/invoices.h"
#include "services/project_totals.h"
#include "storage/accounts_store.h"
#include "storage/bucket_store.h"
#include "storage/entry_store.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"
#include "storage/work_store.h"

namespace kes::server::exports {
namespace {

// Billed seconds and value are worked out anew on export with the workspace's present rounding
// setting, or 0 if the workspace is not found.
std::string time_csv(db::Connection& db, const std::string& ws) {
    const auto workspace = store::find_workspace(db, ws);
    const std::int64_t rounding = workspace ? workspace->rounding_minutes : 0;
    std::string out = csv_row({"id", "client", "project", "description", "started_at", "ended_at", "actual_seconds",
                               "billed_seconds", "rate_cents", "value_cents", "treatment", "billable", "reviewed",
                               "invoice_id"});
    for (const auto& v : store::all_entries(db, ws)) {
        const auto& e = v.entry;
        // Needs the project's billing model besides the entry, which is why the rows come as views
        // carrying both.
        const auto charge = billing::time_charge(project_totals::time_work(e, v.model), rounding);
        // actual_seconds is the plain length of the interval, before rounding: 09:00 to 09:50
        // gives 3000, whatever billed_seconds says.
        out += csv_row({e.id, v.client_name, v.project_name, e.description, format_timestamp(e.started_at),
                        format_timestamp(e.ended_at), std::to_string(e.ended_at - e.started_at),
                        std::to_string(charge.billed_seconds), std::to_string(e.rate), std::to_string(charge.amount),
                        std::string(charge.treatment), e.billable ? "true" : "false", e.reviewed ? "true" : "false",
                        e.invoice_id.value_or("")});
    }
    return out;
}

// The client's name comes from the invoice row itself, so no client lookup is needed here. The
// three states are separate columns because they are held separately.
std::string invoices_csv(db::Connection& db, const std::string& ws) {
    std::string out = csv_row({"id", "number", "client", "issuance_state", "approval_state", "collection_state",
                               "created_at", "due_at", "total_cents"});
    for (const auto& i : store::list_invoices(db, ws)) {
        out += csv_row({i.id, invoices::display_number(i), i.client.name, std::string(word(i.issuance_state)),
                        std::string(word(i.approval_state)), std::string(word(i.collection_state)), format_timestamp(i.created_at), format_timestamp(i.due_at),
                        std::to_string(i.total)});
    }
    return out;
}

std::string lines_csv(db::Connection& db, const std::string& ws) {
    std::string out = csv_row({"id", "invoice_id", "description", "service_start", "service_end", "source_kind",
                               "quantity_seconds", "amount_cents"});
    // The store pairs a line with its invoice's id, which goes out as invoice_id so that lines can
    // be joined to the invoices export.
    for (const auto& [invoice_id, l] : store::workspace_invoice_lines(db, ws)) {
        // Service dates are written as stored, without format_timestamp; an open service end
        // becomes an empty cell.
        out += csv_row({l.id, invoice_id, l.description, l.service_start, l.service_end.value_or(""), std::string(word(l.source_kind)),
                        std::to_string(l.quantity_seconds), std::to_string(l.amount)});
    }
    return out;
}

// The prepaid ledger: every grant, usage, reversal, expiry and adjustment. Seconds
// go in two unsigned columns, since a leading minus sign is defused like a formula.
std::string retainers_csv(db::Connection& db, const std::string& ws) {
    // Indexed by id so that a ledger row can be followed from bucket to project to client without
    // a query per row.
    std::unordered_map<std::string, store::BucketRow> buckets;
    // Moving b here is sound: the map's pair builds its key from b.id before the value takes over
    // the rest of b.
    for (auto& b : store::list_buckets(db, ws)) buckets.emplace(b.id, std::move(b));
    std::unordered_map<std::string, store::ProjectRow> projects;
    for (auto& p : store::list_projects(db, ws)) projects.emplace(p.id, std::move(p));
    std::unordered_map<std::string, std::string> client_names;
    for (const auto& c : store::list_clients(db, ws)) client_names.emplace(c.id, c.name);
    std::string out = csv_row({"id", "bucket_id", "bucket", "project", "client", "kind", "seconds_added",
                               "seconds_removed", "reason", "time_entry_id", "created_at"});
    for (const auto& row : store::workspace_ledger(db, ws)) {
        std::string bucket_name, project_name, client_name;
        // The lookups are nested because the project is known only through the bucket; a miss
        // leaves the names below it empty.
        if (const auto b = buckets.find(row.bucket_id); b != buckets.end()) {
            bucket_name = b->second.name;
            if (const auto p = projects.find(b->second.project_id); p != projects.end()) {
                project_name = p->second.name;
                // operator[] adds an empty name for an unknown client, so the cell stays blank
                // instead of failing; the map is therefore not const.
                client_name = client_names[p->second.client_id];
            }
        }
        // One signed amount is split over two columns: 3600 gives 3600 and 0, while -1800 gives 0
        // and 1800. At most one of them is above zero, and added minus removed restores the
        // amount.
        out += csv_row({row.id, row.bucket_id, bucket_name, project_name, client_name,
                        std::string(word(row.kind)), std::to_string(std::max<std::int64_t>(row.seconds, 0)),
                        std::to_string(std::max<std::int64_t>(-row.seconds, 0)), row.reason,
                        row.time_entry_id.value_or(""), format_timestamp(row.created_at)});
    }
    return out;
}

// Confirmed cash receipts: what each payment brought in, with the provider's
// fee, and the invoice and client it came for.
std::string payments_csv(db::Connection& db, const std::string& ws) {
    // Keyed by invoice id, since a payment knows its invoice but not the number or client to
    // print.
    std::unordered_map<std::string, store::InvoiceRow> invoices;
    for (auto& i : store::list_invoices(db, ws)) invoices.emplace(i.id, std::move(i));
    std::string out = csv_row({"id", "invoice_id", "invoice_number", "client", "amount_cents", "fee_cents",
                               "received_at", "provider", "reference"});
    for (const auto& p : store::workspace_payments(db, ws)) {
        std::string number, client;
        if (const auto i = invoices.find(p.invoice_id); i != invoices.end()) {
            number = invoices::display_number(i->second);
            client = i->second.client.name;
        }
        // The fee stands beside the amount and is not subtracted here, so a net figure is left to
        // the reader of the file.
        out += csv_row({p.id, p.invoice_id, number, client, std::to_string(p.amount), std::to_string(p.fee),
                        format_timestamp(p.received_at), std::string(word(p.provider)), p.reference});
    }
    return out;
}

// Refunds, credits and disputes against received payments.
std::string adjustments_csv(db::Connection& db, const std::string& ws) {
    std::string out = csv_row({"id", "invoice_id", "kind", "reason", "amount_cents", "created_at"});
    // Rows carry the invoice's id alone; its number and client can be found through the invoices
    // export.
    for (const auto& a : store::workspace_adjustments(db, ws)) {
        out += csv_row({a.id, a.invoice_id, std::string(word(a.kind)), a.reason, std::to_string(a.amount), format_timestamp(a.created_at)});
    }
    return out;
}

}  // namespace

std::optional<std::string> render(db::Connection& db, const std::string& ws, const std::string& kind) {
    // Each export reads several statements; one read transaction keeps them consistent.
    db::Transaction read(db, false);
    // Kinds are matched exactly, including case. A new export needs a branch here as well as its
    // own function.
    if (kind == "time") return time_csv(db, ws);
    if (kind == "invoices") return invoices_csv(db, ws);
    if (kind == "lines") return lines_csv(db, ws);
    if (kind == "retainers") return retainers_csv(db, ws);
    if (kind == "payments") return payments_csv(db, ws);
    if (kind == "adjustments") return adjustments_csv(db, ws);
    // Distinct from an export without records, which still returns its header row.
    return std::nullopt;
}

}  // namespace kes::server::exports
