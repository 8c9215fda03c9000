/*
 * Keeps a running total per project in step with its time entries, so reading a project's figures
 * needs no sum over them. Inserting, updating and deleting go through here: the entry's old share
 * is subtracted and its new share added, using one shared rule. Rebuilding sums the same rule over
 * all entries and replaces the stored rows. No function here opens a transaction, so the caller's
 * must hold the entry and its totals together.
 */
#include "services/project_totals.h"

#include <map>

#include "storage/accounts_store.h"
#include "storage/project_totals_store.h"
#include "storage/invoice_store.h"
#include "storage/entry_store.h"

namespace kes::server::project_totals {
namespace {

// What one entry adds to its project's lifetime totals; the same rules as the
// entry's own figures in the snapshot.
store::ProjectTotals contribution(const store::EntryRow& e, const store::EntryPricing& pricing) {
    store::ProjectTotals c;
    c.project_id = e.project_id;
    c.actual_seconds = e.ended_at - e.started_at;
    const auto charge = billing::time_charge(time_work(e, pricing.model), pricing.rounding_minutes);
    c.billable_seconds = billing::counts_as_billable(charge.treatment) ? c.actual_seconds : 0;
    // Eligible value is what can still be billed, so an entry on an invoice adds none, while its
    // seconds keep counting.
    if (!e.invoice_id) c.eligible_value = charge.amount;
    return c;
}

// Adds (sign 1) or removes (sign -1) an entry's share of its project's totals.
void apply(db::Connection& db, const std::string& ws, const store::EntryRow& e, int sign) {
    const auto pricing = store::entry_pricing(db, ws, e.project_id);
    // Without pricing the totals stay as they are, both when adding and when removing, so the two
    // remain symmetric.
    if (!pricing) return;
    auto c = contribution(e, *pricing);
    c.actual_seconds *= sign;
    c.billable_seconds *= sign;
    c.eligible_value *= sign;
    store::add_to_project_totals(db, ws, c);
}

}  // namespace

billing::TimeWork time_work(const store::EntryRow& e, BillingModel model) {
    // The fields are filled by position, so their order must match the struct's.
    return {model, e.billable, e.overage_decision, e.ended_at - e.started_at, e.covered_seconds, e.rate};
}

std::string insert_entry(db::Connection& db, const std::string& ws, const store::EntryRow& e, Seconds now) {
    store::EntryRow stored = e;
    stored.id = store::insert_entry(db, ws, e, now);
    apply(db, ws, stored, 1);
    return stored.id;
}

void update_entry(db::Connection& db, const std::string& ws, const store::EntryRow& e) {
    const auto before = store::find_entry(db, ws, e.id);
    if (!before) return;
    // The old share must come from the entry as stored before the update. An entry going from 3600
    // to 5400 seconds gives -3600 then +5400, a net 1800; one moved to another project leaves the
    // first and joins the second.
    apply(db, ws, *before, -1);
    store::update_entry(db, ws, e);
    store::EntryRow after = e;
    after.invoice_id = before->invoice_id;  // not written by an update
    apply(db, ws, after, 1);
}

void delete_entry(db::Connection& db, const std::string& ws, const std::string& id) {
    // Read first, since the share to subtract cannot be worked out once the row is gone.
    const auto before = store::find_entry(db, ws, id);
    if (!before) return;
    store::delete_entry(db, ws, id);
    apply(db, ws, *before, -1);
}

void set_entries_invoice(db::Connection& db, const std::string& ws, const std::vector<store::EntryRow>& entries,
                         const std::optional<std::string>& invoice_id) {
    store::set_entries_invoice(db, ws, entries, invoice_id);
    // Only the unbilled value moves, so the totals change by one sum per project.
    std::map<std::string, std::optional<store::EntryPricing>> pricing;
    // The entries passed in must still carry their previous invoice id, because the old share is
    // computed from it. Putting an entry worth 5000 on an invoice gives -5000 + 0; taking it off
    // gives 0 + 5000.
    std::map<std::string, std::int64_t> eligible_change;
    for (auto e : entries) {
        // A failed pricing lookup is remembered too, so each project is queried once however many
        // entries it has.
        auto [found, added] = pricing.try_emplace(e.project_id);
        if (added) found->second = store::entry_pricing(db, ws, e.project_id);
        if (!found->second) continue;
        auto& change = eligible_change[e.project_id];
        change -= contribution(e, *found->second).eligible_value;
        e.invoice_id = invoice_id;
        change += contribution(e, *found->second).eligible_value;
    }
    for (const auto& [project_id, change] : eligible_change) {
        if (change != 0) store::add_to_project_totals(db, ws, {project_id, 0, 0, change});
    }
}

void rebuild(db::Connection& db, const std::string& ws) {
    const auto workspace = store::find_workspace(db, ws);
    if (!workspace) return;
    std::map<std::string, store::ProjectTotals> totals;
    for (const auto& view : store::all_entries(db, ws)) {
        // The rounding comes from the workspace and the model from the entry's view, which avoids
        // a pricing query per entry.
        const auto c = contribution(view.entry, {view.model, workspace->rounding_minutes});
        auto& t = totals[view.entry.project_id];
        t.project_id = view.entry.project_id;
        t.actual_seconds += c.actual_seconds;
        t.billable_seconds += c.billable_seconds;
        t.eligible_value += c.eligible_value;
    }
    std::vector<store::ProjectTotals> rows;
    rows.reserve(totals.size());
    for (auto& [id, t] : totals) rows.push_back(std::move(t));
    // Projects without entries have no row in this list.
    store::replace_project_totals(db, ws, rows);
}

}  // namespace kes::server::project_totals
