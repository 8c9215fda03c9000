/*
 * Turns rows that were already read into the snapshot's figures. Lookup maps by id come first;
 * each entry is then joined to its project and client, priced, and collected as a work interval
 * for the period totals, which in turn feed capacity use. Invoices, payments and adjustments are
 * summed next. The client and project lists come last because they read the balances, counts and
 * maps gathered before them.
 */
#include "services/snapshot_figures.h"

#include <algorithm>
#include <unordered_map>

#include "billing/invoice_figures.h"
#include "billing/money.h"
#include "billing/time_charge.h"
#include "services/project_totals.h"

namespace kes::server {

SnapshotFigures snapshot_figures(const SnapshotRows& rows, std::int64_t from_day, std::int64_t to_day) {
    const auto& workspace = rows.workspace;
    const Seconds from = local_midnight(workspace.timezone, from_day);
    const Seconds to = local_midnight(workspace.timezone, to_day);
    // The map keys are views of ids held in the rows, so they stay valid only while the row
    // vectors are left unchanged. If an id occurred twice, the later row would win.
    std::unordered_map<std::string_view, const store::ClientRow*> client_by_id;
    for (const auto& c : rows.clients) client_by_id[c.id] = &c;
    std::unordered_map<std::string_view, const store::ProjectRow*> project_by_id;
    std::unordered_map<std::string_view, std::int64_t> project_count;
    for (const auto& p : rows.projects) {
        project_by_id[p.id] = &p;
        ++project_count[p.client_id];
    }
    std::unordered_map<std::string_view, const store::ProjectTotals*> totals_by_project;
    for (const auto& t : rows.totals) totals_by_project[t.project_id] = &t;

    SnapshotFigures figures;
    figures.entries.reserve(rows.entries.size());
    std::vector<WorkInterval> work;
    work.reserve(rows.entries.size());
    for (const auto& e : rows.entries) {
        const auto project = project_by_id.find(e.project_id);
        if (project == project_by_id.end()) continue;  // cannot happen: entries keep their project
        const auto client = client_by_id.find(project->second->client_id);
        if (client == client_by_id.end()) continue;
        const auto charge = billing::time_charge(project_totals::time_work(e, project->second->model), workspace.rounding_minutes);
        const bool billable = billing::counts_as_billable(charge.treatment);
        const std::int64_t actual = e.ended_at - e.started_at;
        // An entry that overlaps the period at all goes in with its full times, even when it began
        // before it. One that ends exactly at `from` or starts exactly at `to` is left out.
        if (e.started_at < to && e.ended_at > from) work.push_back({e.started_at, e.ended_at, billable});
        // Value is assigned by start time alone, so an entry crossing midnight at the edge counts
        // in full in one period and not in its neighbour. Invoiced entries add nothing.
        if (e.started_at >= from && e.started_at < to && !e.invoice_id) figures.eligible_value += charge.amount;
        figures.entries.push_back({&e, project->second, client->second, charge.treatment, actual, charge.billed_seconds});
    }

    figures.period = period_totals(workspace.timezone, from_day, to_day, work);
    // Without a positive capacity the ratio stays empty, which also avoids dividing by zero.
    if (workspace.capacity_seconds && *workspace.capacity_seconds > 0) {
        // The weekly capacity is scaled to the days covered: 144000 seconds a week over 14 days
        // gives 288000, so 72000 billable seconds yield 0.25.
        const double capacity =
            static_cast<double>(*workspace.capacity_seconds) * static_cast<double>(to_day - from_day) / 7.0;
        figures.capacity_utilization = static_cast<double>(figures.period.billable_seconds) / capacity;
    }

    std::unordered_map<std::string_view, std::int64_t> outstanding_by_client;
    for (const auto& i : rows.invoices) {
        const billing::InvoiceState state{i.issuance_state, i.collection_state, i.total, i.paid_amount, i.issued_at};
        const auto owed = billing::outstanding(state);
        figures.outstanding += owed;
        // Clients owing nothing get no map entry; the client list below falls back to 0 for them.
        if (owed > 0) outstanding_by_client[i.client_id] += owed;
        figures.issued_value += billing::issued_within(state, from, to);
    }

    for (const auto& p : rows.payments) {
        if (p.received_at < from || p.received_at >= to) continue;
        figures.cash += p.amount;
        figures.fees += p.fee;
    }
    for (const auto& a : rows.adjustments) {
        // Other kinds of adjustment, such as disputes, are not counted as refunds.
        if (a.kind == AdjustmentKind::Refund && a.created_at >= from && a.created_at < to) figures.refunds += a.amount;
    }

    figures.clients.reserve(rows.clients.size());
    for (const auto& c : rows.clients) {
        const auto count = project_count.find(c.id);
        const auto owed = outstanding_by_client.find(c.id);
        figures.clients.push_back({&c, count != project_count.end() ? count->second : 0,
                                   owed != outstanding_by_client.end() ? owed->second : 0});
    }

    std::unordered_map<std::string_view, std::int64_t> cash_by_project;
    for (const auto& c : rows.project_cash) cash_by_project[c.project_id] = c.cash;
    figures.projects.reserve(rows.projects.size());
    for (const auto& p : rows.projects) {
        ProjectFigures f;
        f.project = &p;
        const auto client = client_by_id.find(p.client_id);
        // Unlike an entry, a project whose client is missing is still listed, with an empty client
        // name.
        if (client != client_by_id.end()) f.client_name = client->second->name;
        if (const auto t = totals_by_project.find(p.id); t != totals_by_project.end()) {
            f.actual_seconds = t->second->actual_seconds;
            f.billable_seconds = t->second->billable_seconds;
            f.eligible_value = t->second->eligible_value;
        }
        f.target_rate = p.target_rate ? p.target_rate : workspace.target_rate;
        f.cost_rate = p.cost_rate ? p.cost_rate : workspace.cost_rate;
        if (p.model == BillingModel::Fixed && f.target_rate) {
            // Clamped so that a fee covering the time shows 0: time worth 100000 against a fee of
            // 80000 gives 20000, against 120000 gives 0.
            f.underquote = std::max<std::int64_t>(0, billing::time_amount(f.actual_seconds, *f.target_rate) - p.fee);
        }
        if (const auto c = cash_by_project.find(p.id); c != cash_by_project.end()) {
            f.cash = c->second;
            // Adding half the divisor rounds to the nearest cent: 10000 cents over 5400 seconds
            // gives 36002700 / 5400 = 6667 per hour.
            if (f.actual_seconds > 0) f.realized_rate = (c->second * 3600 + f.actual_seconds / 2) / f.actual_seconds;
            if (f.cost_rate) {
                f.contribution = c->second - billing::time_amount(f.actual_seconds, *f.cost_rate);
                // With no cash the contribution can still be negative, but a share of zero has no
                // meaning, so the margin stays empty.
                if (c->second > 0) f.contribution_margin = static_cast<double>(*f.contribution) / static_cast<double>(c->second);
            }
        }
        figures.projects.push_back(f);
    }
    return figures;
}

}  // namespace kes::server
