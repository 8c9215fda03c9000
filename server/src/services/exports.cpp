#include "services/exports.h"

#include "services/billing_rules.h"
#include "services/csv.h"
#include "storage/accounts_store.h"
#include "storage/entry_store.h"

namespace kes::server::exports {
namespace {

std::string time_csv(db::Connection& db, const std::string& ws) {
    const auto workspace = store::find_workspace(db, ws);
    const std::int64_t rounding = workspace ? workspace->rounding_minutes : 0;
    std::string out = csv_row({"id", "client", "project", "description", "started_at", "ended_at", "actual_seconds",
                               "billed_seconds", "rate_cents", "value_cents", "treatment", "billable", "reviewed",
                               "invoice_id"});
    for (const auto& v : store::all_entries(db, ws)) {
        const auto& e = v.entry;
        const auto treatment = entry_treatment(v.model, e.billable, e.overage_decision);
        const auto actual = e.ended_at - e.started_at;
        const auto billed = billed_seconds(actual, e.covered_seconds, treatment != "nonbillable", rounding);
        const auto value = is_hourly_charge(treatment) ? value_cents(billed, e.rate) : 0;
        out += csv_row({e.id, v.client_name, v.project_name, e.description, format_timestamp(e.started_at),
                        format_timestamp(e.ended_at), std::to_string(actual), std::to_string(billed),
                        std::to_string(e.rate), std::to_string(value), treatment, e.billable ? "true" : "false",
                        e.reviewed ? "true" : "false", e.invoice_id.value_or("")});
    }
    return out;
}

}  // namespace

std::optional<std::string> render(db::Connection& db, const std::string& ws, const std::string& kind) {
    if (kind == "time") {
        db::Transaction read(db, false);
        return time_csv(db, ws);
    }
    // Billing records arrive with invoices; until then these exports hold their header only.
    if (kind == "invoices") {
        return csv_row({"id", "number", "client", "issuance_state", "approval_state", "collection_state", "created_at",
                        "due_at", "total_cents"});
    }
    if (kind == "lines") {
        return csv_row({"id", "invoice_id", "description", "service_start", "service_end", "source_kind",
                        "quantity_seconds", "amount_cents"});
    }
    if (kind == "payments") return csv_row({"id", "invoice_id", "amount_cents", "received_at", "provider"});
    if (kind == "adjustments") return csv_row({"id", "kind", "reason", "amount_cents", "created_at"});
    if (kind == "retainers") {
        return csv_row({"id", "project", "fee_cents", "frequency", "starts_on", "ends_on", "invoice_id"});
    }
    return std::nullopt;
}

}  // namespace kes::server::exports
