#include "storage/entry_store.h"

#include <algorithm>
#include <map>
#include <span>

#include "db/columns.h"
#include "billing/time_charge.h"
#include "util/crypto.h"
#include "util/json_writer.h"

namespace kes::server::store {
namespace {

// What update_entry writes: all but the id and the invoice link.
constexpr db::Columns kEntryFields{
    db::column("project_id", &EntryRow::project_id),
    db::column("task_id", &EntryRow::task_id),
    db::column("description", &EntryRow::description),
    db::column("private_note", &EntryRow::private_note),
    db::column("started_at", &EntryRow::started_at),
    db::column("ended_at", &EntryRow::ended_at),
    db::column("billable", &EntryRow::billable),
    db::column("rate", &EntryRow::rate),
    db::column("reviewed", &EntryRow::reviewed),
    db::column("overlap", &EntryRow::overlap),
    db::column("overage_decision", &EntryRow::overage_decision),
    db::column("covered_seconds", &EntryRow::covered_seconds),
    db::column("version", &EntryRow::version),
};
constexpr auto kEntryColumns = db::Columns{db::column("id", &EntryRow::id)} + kEntryFields +
                               db::Columns{db::column("invoice_id", &EntryRow::invoice_id)};

// What the lists show beside an entry, from its project and client (aliases p and cl).
constexpr db::Columns kEntryViewColumns{
    db::column("p.name", &EntryView::project_name),
    db::column("cl.name", &EntryView::client_name),
    db::column("p.color", &EntryView::color),
    db::column("p.model", &EntryView::model),
};

// What an entry's value depends on beyond itself (aliases p and w).
struct Pricing {
    std::string model;
    std::int64_t rounding_minutes = 0;
};
constexpr db::Columns kPricingColumns{
    db::column("p.model", &Pricing::model),
    db::column("w.rounding_minutes", &Pricing::rounding_minutes),
};

constexpr db::Columns kTotalsColumns{
    db::column("project_id", &ProjectTotals::project_id),
    db::column("actual_seconds", &ProjectTotals::actual_seconds),
    db::column("billable_seconds", &ProjectTotals::billable_seconds),
    db::column("eligible_value", &ProjectTotals::eligible_value),
};

constexpr db::Columns kTimerColumns{
    db::column("id", &TimerRow::id),
    db::column("project_id", &TimerRow::project_id),
    db::column("task_id", &TimerRow::task_id),
    db::column("description", &TimerRow::description),
    db::column("billable", &TimerRow::billable),
    db::column("state", &TimerRow::state),
    db::column("started_at", &TimerRow::started_at),
    db::column("segment_started_at", &TimerRow::segment_started_at),
    db::column("accumulated_seconds", &TimerRow::accumulated_seconds),
    db::column("version", &TimerRow::version),
};

// What one entry adds to its project's lifetime totals; the same rules as the
// entry's own figures in the snapshot.
struct Contribution {
    std::int64_t actual_seconds = 0;
    std::int64_t billable_seconds = 0;
    std::int64_t eligible_value = 0;
};

Contribution contribution(const EntryRow& e, const Pricing& pricing) {
    Contribution c;
    c.actual_seconds = e.ended_at - e.started_at;
    const auto charge = billing::time_charge(time_work(e, pricing.model), pricing.rounding_minutes);
    c.billable_seconds = billing::counts_as_billable(charge.treatment) ? c.actual_seconds : 0;
    if (!e.invoice_id) c.eligible_value = charge.amount;
    return c;
}

// The model and rounding an entry of `project_id` is priced with.
std::optional<Pricing> pricing_of(db::Connection& db, const std::string& workspace_id, const std::string& project_id) {
    static const std::string sql = "SELECT " + kPricingColumns.list() +
                                   " FROM projects p JOIN workspaces w ON w.id = p.workspace_id "
                                   "WHERE p.id = ? AND p.workspace_id = ?";
    auto cur = db.query(sql, project_id, workspace_id);
    if (!cur.next()) return std::nullopt;
    return kPricingColumns.read(cur);
}

// Ids bound as one JSON array for `IN (SELECT value FROM json_each(?))`, so a
// request of thousands of ids is one statement, not one per id. Such a
// statement writes `+workspace_id`: the planner cannot size the list and would
// otherwise walk the whole workspace instead of looking each id up.
std::string id_array(std::span<const std::string> ids) {
    JsonWriter w;
    w.begin_array();
    for (const auto& id : ids) w.value(id);
    w.end_array();
    return w.take();
}

// Adds (sign 1) or removes (sign -1) an entry's share of its project's totals.
void apply_to_totals(db::Connection& db, const std::string& workspace_id, const EntryRow& e, int sign) {
    const auto pricing = pricing_of(db, workspace_id, e.project_id);
    if (!pricing) return;
    const auto c = contribution(e, *pricing);
    db.exec("INSERT INTO project_totals (project_id, workspace_id, actual_seconds, billable_seconds, eligible_value) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT (project_id) DO UPDATE SET "
            "actual_seconds = project_totals.actual_seconds + excluded.actual_seconds, "
            "billable_seconds = project_totals.billable_seconds + excluded.billable_seconds, "
            "eligible_value = project_totals.eligible_value + excluded.eligible_value",
            e.project_id, workspace_id, sign * c.actual_seconds, sign * c.billable_seconds, sign * c.eligible_value);
}

// Entries touching [from, to) are read from whichever end of the workspace's
// history is nearer, so a recent period does not walk years of older entries
// (and an old one not the newer). True: walk by end time.
bool scan_by_end(db::Connection& db, const std::string& workspace_id, Seconds from, Seconds to) {
    std::optional<Seconds> earliest;
    std::optional<Seconds> latest;
    {
        auto cur = db.query("SELECT MIN(started_at) FROM time_entries WHERE workspace_id = ?", workspace_id);
        if (cur.next()) earliest = cur.get<std::optional<Seconds>>(0);
    }
    {
        auto cur = db.query("SELECT MAX(ended_at) FROM time_entries WHERE workspace_id = ?", workspace_id);
        if (cur.next()) latest = cur.get<std::optional<Seconds>>(0);
    }
    if (!earliest || !latest) return false;
    return *latest - from < to - *earliest;
}

}  // namespace

billing::TimeWork time_work(const EntryRow& e, std::string_view model) {
    std::optional<std::string_view> decision;
    if (e.overage_decision) decision = *e.overage_decision;
    return {model, e.billable, decision, e.ended_at - e.started_at, e.covered_seconds, e.rate};
}

std::string insert_entry(db::Connection& db, const std::string& workspace_id, const EntryRow& e, Seconds now) {
    static const std::string sql = kEntryColumns.insert_sql("time_entries", "workspace_id, created_at");
    EntryRow stored = e;
    if (stored.id.empty()) stored.id = new_uuid();
    db.exec(sql, workspace_id, now, kEntryColumns.values(stored));
    apply_to_totals(db, workspace_id, stored, 1);
    return stored.id;
}

void update_entry(db::Connection& db, const std::string& workspace_id, const EntryRow& e) {
    const auto before = find_entry(db, workspace_id, e.id);
    if (!before) return;
    apply_to_totals(db, workspace_id, *before, -1);
    static const std::string sql = kEntryFields.update_sql("time_entries", "id = ? AND workspace_id = ?");
    db.exec(sql, kEntryFields.values(e), e.id, workspace_id);
    EntryRow after = e;
    after.invoice_id = before->invoice_id;  // not written here
    apply_to_totals(db, workspace_id, after, 1);
}

void delete_entry(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    const auto before = find_entry(db, workspace_id, id);
    if (!before) return;
    db.exec("DELETE FROM time_entries WHERE id = ? AND workspace_id = ?", id, workspace_id);
    apply_to_totals(db, workspace_id, *before, -1);
}

std::optional<EntryRow> find_entry(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    static const std::string sql =
        "SELECT " + kEntryColumns.list() + " FROM time_entries WHERE id = ? AND workspace_id = ?";
    auto cur = db.query(sql, id, workspace_id);
    if (!cur.next()) return std::nullopt;
    return kEntryColumns.read(cur);
}

std::vector<EntryRow> find_entries(db::Connection& db, const std::string& workspace_id,
                                   const std::vector<std::string>& ids) {
    static const std::string sql = "SELECT " + kEntryColumns.list() +
                                   " FROM time_entries WHERE id IN (SELECT value FROM json_each(?)) AND +workspace_id = ?";
    auto cur = db.query(sql, id_array(ids), workspace_id);
    return kEntryColumns.read_all(cur);
}

std::vector<std::string> overlapping_entries(db::Connection& db, const std::string& workspace_id, Seconds start,
                                             Seconds end, const std::string& except_id) {
    // The unary plus keeps the other bound from steering the index choice.
    auto cur = scan_by_end(db, workspace_id, start, end)
                   ? db.query("SELECT id FROM time_entries WHERE workspace_id = ? AND ended_at > ? AND +started_at < ? "
                              "AND id <> ?",
                              workspace_id, start, end, except_id)
                   : db.query("SELECT id FROM time_entries WHERE workspace_id = ? AND started_at < ? AND +ended_at > ? "
                              "AND id <> ?",
                              workspace_id, end, start, except_id);
    return db::read_all(cur, [](const db::Cursor& row) { return row.get<std::string>(0); });
}

void mark_overlap(db::Connection& db, const std::string& workspace_id, const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        db.exec("UPDATE time_entries SET overlap = 1 WHERE id = ? AND workspace_id = ?", id, workspace_id);
    }
}

std::vector<EntryRow> entries_for_period(db::Connection& db, const std::string& workspace_id, Seconds from,
                                         Seconds to) {
    // The unary plus keeps the other bound from steering the index choice.
    static const std::string select = "SELECT " + kEntryColumns.list("e") + " FROM time_entries e ";
    static const std::string by_end = select + "WHERE e.workspace_id = ? AND e.ended_at > ? AND +e.started_at < ?";
    static const std::string by_start = select + "WHERE e.workspace_id = ? AND e.started_at < ? AND +e.ended_at > ?";
    auto cur = scan_by_end(db, workspace_id, from, to) ? db.query(by_end, workspace_id, from, to)
                                                       : db.query(by_start, workspace_id, to, from);
    auto rows = kEntryColumns.read_all(cur);
    // Sorted here rather than by SQL, which would copy every column through its sorter.
    std::sort(rows.begin(), rows.end(), [](const EntryRow& a, const EntryRow& b) {
        return a.started_at != b.started_at ? a.started_at > b.started_at : a.id < b.id;
    });
    return rows;
}

void set_entries_invoice(db::Connection& db, const std::string& workspace_id, const std::vector<EntryRow>& entries,
                         const std::optional<std::string>& invoice_id) {
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (const auto& e : entries) ids.push_back(e.id);
    db.exec("UPDATE time_entries SET invoice_id = ? WHERE id IN (SELECT value FROM json_each(?)) AND +workspace_id = ?",
            invoice_id, id_array(ids), workspace_id);
    // Only the unbilled value moves, so the totals change by one sum per project.
    std::map<std::string, std::optional<Pricing>> pricing;
    std::map<std::string, std::int64_t> eligible_change;
    for (auto e : entries) {
        auto [found, added] = pricing.try_emplace(e.project_id);
        if (added) found->second = pricing_of(db, workspace_id, e.project_id);
        if (!found->second) continue;
        auto& change = eligible_change[e.project_id];
        change -= contribution(e, *found->second).eligible_value;
        e.invoice_id = invoice_id;
        change += contribution(e, *found->second).eligible_value;
    }
    for (const auto& [project_id, change] : eligible_change) {
        if (change == 0) continue;
        db.exec("UPDATE project_totals SET eligible_value = eligible_value + ? WHERE project_id = ? AND workspace_id = ?",
                change, project_id, workspace_id);
    }
}

std::vector<EntryRow> entries_on_invoice(db::Connection& db, const std::string& workspace_id,
                                         const std::string& invoice_id) {
    static const std::string sql =
        "SELECT " + kEntryColumns.list() + " FROM time_entries WHERE invoice_id = ? AND workspace_id = ?";
    auto cur = db.query(sql, invoice_id, workspace_id);
    return kEntryColumns.read_all(cur);
}

std::vector<EntryRow> waiting_prepaid_entries(db::Connection& db, const std::string& workspace_id,
                                              const std::string& project_id) {
    static const std::string sql = "SELECT " + kEntryColumns.list() +
                                   " FROM time_entries WHERE workspace_id = ? AND project_id = ? AND billable = 1 "
                                   "AND invoice_id IS NULL AND overage_decision IS NULL "
                                   "AND covered_seconds < ended_at - started_at ORDER BY started_at, id";
    auto cur = db.query(sql, workspace_id, project_id);
    return kEntryColumns.read_all(cur);
}

std::vector<EntryRow> unbilled_reviewed_entries(db::Connection& db, const std::string& workspace_id) {
    static const std::string sql = "SELECT " + kEntryColumns.list() +
                                   " FROM time_entries WHERE workspace_id = ? AND invoice_id IS NULL "
                                   "AND reviewed = 1 AND billable = 1 ORDER BY started_at, id";
    auto cur = db.query(sql, workspace_id);
    return kEntryColumns.read_all(cur);
}

std::vector<ProjectTotals> project_totals(db::Connection& db, const std::string& workspace_id) {
    static const std::string sql = "SELECT " + kTotalsColumns.list() + " FROM project_totals WHERE workspace_id = ?";
    auto cur = db.query(sql, workspace_id);
    return kTotalsColumns.read_all(cur);
}

void rebuild_project_totals(db::Connection& db, const std::string& workspace_id) {
    std::map<std::string, Contribution> totals;
    {
        static const std::string sql = "SELECT " + kEntryColumns.list("e") + ", " + kPricingColumns.list() +
                                       " FROM time_entries e JOIN projects p ON p.id = e.project_id "
                                       "JOIN workspaces w ON w.id = e.workspace_id WHERE e.workspace_id = ?";
        auto cur = db.query(sql, workspace_id);
        while (cur.next()) {
            const auto entry = kEntryColumns.read(cur);
            const auto c = contribution(entry, kPricingColumns.read(cur, kEntryColumns.count));
            auto& t = totals[entry.project_id];
            t.actual_seconds += c.actual_seconds;
            t.billable_seconds += c.billable_seconds;
            t.eligible_value += c.eligible_value;
        }
    }
    static const std::string insert = kTotalsColumns.insert_sql("project_totals", "workspace_id");
    db.exec("DELETE FROM project_totals WHERE workspace_id = ?", workspace_id);
    for (const auto& [project_id, t] : totals) {
        db.exec(insert, workspace_id,
                kTotalsColumns.values({project_id, t.actual_seconds, t.billable_seconds, t.eligible_value}));
    }
}

std::vector<EntryView> all_entries(db::Connection& db, const std::string& workspace_id) {
    static const std::string sql = "SELECT " + kEntryColumns.list("e") + ", " + kEntryViewColumns.list() +
                                   " FROM time_entries e JOIN projects p ON p.id = e.project_id "
                                   "JOIN clients cl ON cl.id = p.client_id WHERE e.workspace_id = ? "
                                   "ORDER BY e.started_at, e.id";
    auto cur = db.query(sql, workspace_id);
    return db::read_all(cur, [](const db::Cursor& row) {
        EntryView view;
        view.entry = kEntryColumns.read(row);
        kEntryViewColumns.read_into(row, view, kEntryColumns.count);
        return view;
    });
}

std::optional<TimerRow> find_timer(db::Connection& db, const std::string& workspace_id) {
    static const std::string sql = "SELECT " + kTimerColumns.list() + " FROM timers WHERE workspace_id = ?";
    auto cur = db.query(sql, workspace_id);
    if (!cur.next()) return std::nullopt;
    return kTimerColumns.read(cur);
}

void save_timer(db::Connection& db, const std::string& workspace_id, const TimerRow& t) {
    static const std::string insert = kTimerColumns.insert_sql("timers", "workspace_id");
    db.exec("DELETE FROM timers WHERE workspace_id = ?", workspace_id);
    db.exec(insert, workspace_id, kTimerColumns.values(t));
}

std::vector<TimerSegmentRow> timer_segments(db::Connection& db, const std::string& workspace_id,
                                            const std::string& timer_id) {
    auto cur = db.query(
        "SELECT started_at, ended_at FROM timer_segments WHERE workspace_id = ? AND timer_id = ? ORDER BY started_at",
        workspace_id, timer_id);
    return db::read_all(cur, [](const db::Cursor& row) {
        return TimerSegmentRow{row.get<Seconds>(0), row.get<Seconds>(1)};
    });
}

void add_timer_segment(db::Connection& db, const std::string& workspace_id, const std::string& timer_id,
                       const TimerSegmentRow& segment) {
    db.exec("INSERT INTO timer_segments (workspace_id, timer_id, started_at, ended_at) VALUES (?, ?, ?, ?)",
            workspace_id, timer_id, segment.started_at, segment.ended_at);
}

void clear_timer_segments(db::Connection& db, const std::string& workspace_id) {
    db.exec("DELETE FROM timer_segments WHERE workspace_id = ?", workspace_id);
}

void refresh_overlap(db::Connection& db, const std::string& workspace_id, const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        const auto entry = find_entry(db, workspace_id, id);
        if (!entry) continue;
        const bool overlap = !overlapping_entries(db, workspace_id, entry->started_at, entry->ended_at, id).empty();
        if (overlap == entry->overlap) continue;
        db.exec("UPDATE time_entries SET overlap = ? WHERE id = ? AND workspace_id = ?", overlap, id, workspace_id);
    }
}

}  // namespace kes::server::store
