#include "storage/entry_store.h"

#include <algorithm>
#include <map>

#include "services/billing_rules.h"
#include "util/crypto.h"

namespace kes::server::store {
namespace {

constexpr const char* kEntryColumns =
    "e.id, e.project_id, e.task_id, e.description, e.private_note, e.started_at, e.ended_at, e.billable, e.rate, "
    "e.reviewed, e.overlap, e.overage_decision, e.covered_seconds, e.invoice_id, e.version";

EntryRow read_entry(const db::Cursor& cur) {
    EntryRow e;
    e.id = cur.text(0);
    e.project_id = cur.text(1);
    e.task_id = cur.opt_text(2);
    e.description = cur.text(3);
    e.private_note = cur.text(4);
    e.started_at = cur.i64(5);
    e.ended_at = cur.i64(6);
    e.billable = cur.boolean(7);
    e.rate = cur.i64(8);
    e.reviewed = cur.boolean(9);
    e.overlap = cur.boolean(10);
    e.overage_decision = cur.opt_text(11);
    e.covered_seconds = cur.i64(12);
    e.invoice_id = cur.opt_text(13);
    e.version = cur.i64(14);
    return e;
}

// What one entry adds to its project's lifetime totals; the same rules as the
// entry's own figures in the snapshot.
struct Contribution {
    std::int64_t actual_seconds = 0;
    std::int64_t billable_seconds = 0;
    std::int64_t eligible_value = 0;
};

Contribution contribution(const EntryRow& e, const std::string& model, std::int64_t rounding_minutes) {
    const auto treatment = entry_treatment(model, e.billable, e.overage_decision);
    const bool billable = treatment != "nonbillable";
    Contribution c;
    c.actual_seconds = e.ended_at - e.started_at;
    c.billable_seconds = billable ? c.actual_seconds : 0;
    if (!e.invoice_id && is_hourly_charge(treatment)) {
        c.eligible_value =
            value_cents(billed_seconds(c.actual_seconds, e.covered_seconds, billable, rounding_minutes), e.rate);
    }
    return c;
}

// Adds (sign 1) or removes (sign -1) an entry's share of its project's totals.
void apply_to_totals(db::Connection& db, const std::string& workspace_id, const EntryRow& e, int sign) {
    auto cur = db.query(
        "SELECT p.model, w.rounding_minutes FROM projects p JOIN workspaces w ON w.id = p.workspace_id "
        "WHERE p.id = ? AND p.workspace_id = ?",
        e.project_id, workspace_id);
    if (!cur.next()) return;
    const auto c = contribution(e, cur.text(0), cur.i64(1));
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
        if (cur.next()) earliest = cur.opt_i64(0);
    }
    {
        auto cur = db.query("SELECT MAX(ended_at) FROM time_entries WHERE workspace_id = ?", workspace_id);
        if (cur.next()) latest = cur.opt_i64(0);
    }
    if (!earliest || !latest) return false;
    return *latest - from < to - *earliest;
}

}  // namespace

std::string insert_entry(db::Connection& db, const std::string& workspace_id, const EntryRow& e, Seconds now) {
    std::string id = e.id.empty() ? new_uuid() : e.id;
    db.exec("INSERT INTO time_entries (id, workspace_id, project_id, task_id, description, private_note, started_at, "
            "ended_at, billable, rate, reviewed, overlap, overage_decision, covered_seconds, invoice_id, version, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, workspace_id, e.project_id, e.task_id, e.description, e.private_note, e.started_at, e.ended_at,
            e.billable, e.rate, e.reviewed, e.overlap, e.overage_decision, e.covered_seconds, e.invoice_id, e.version,
            now);
    EntryRow stored = e;
    stored.id = id;
    apply_to_totals(db, workspace_id, stored, 1);
    return id;
}

void update_entry(db::Connection& db, const std::string& workspace_id, const EntryRow& e) {
    const auto before = find_entry(db, workspace_id, e.id);
    if (!before) return;
    apply_to_totals(db, workspace_id, *before, -1);
    db.exec("UPDATE time_entries SET project_id = ?, task_id = ?, description = ?, private_note = ?, started_at = ?, "
            "ended_at = ?, billable = ?, rate = ?, reviewed = ?, overlap = ?, overage_decision = ?, "
            "covered_seconds = ?, version = ? WHERE id = ? AND workspace_id = ?",
            e.project_id, e.task_id, e.description, e.private_note, e.started_at, e.ended_at, e.billable, e.rate,
            e.reviewed, e.overlap, e.overage_decision, e.covered_seconds, e.version, e.id, workspace_id);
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
    auto cur = db.query(std::string("SELECT ") + kEntryColumns + " FROM time_entries e WHERE e.id = ? AND e.workspace_id = ?",
                        id, workspace_id);
    if (!cur.next()) return std::nullopt;
    return read_entry(cur);
}

std::vector<std::string> overlapping_entries(db::Connection& db, const std::string& workspace_id, Seconds start,
                                             Seconds end, const std::string& except_id) {
    std::vector<std::string> ids;
    // The unary plus keeps the other bound from steering the index choice.
    auto cur = scan_by_end(db, workspace_id, start, end)
                   ? db.query("SELECT id FROM time_entries WHERE workspace_id = ? AND ended_at > ? AND +started_at < ? "
                              "AND id <> ?",
                              workspace_id, start, end, except_id)
                   : db.query("SELECT id FROM time_entries WHERE workspace_id = ? AND started_at < ? AND +ended_at > ? "
                              "AND id <> ?",
                              workspace_id, end, start, except_id);
    while (cur.next()) ids.push_back(cur.text(0));
    return ids;
}

void mark_overlap(db::Connection& db, const std::string& workspace_id, const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        db.exec("UPDATE time_entries SET overlap = 1 WHERE id = ? AND workspace_id = ?", id, workspace_id);
    }
}

std::vector<EntryRow> entries_for_period(db::Connection& db, const std::string& workspace_id, Seconds from,
                                         Seconds to) {
    std::vector<EntryRow> rows;
    // The unary plus keeps the other bound from steering the index choice.
    static const std::string select = std::string("SELECT ") + kEntryColumns + " FROM time_entries e ";
    static const std::string by_end = select + "WHERE e.workspace_id = ? AND e.ended_at > ? AND +e.started_at < ?";
    static const std::string by_start = select + "WHERE e.workspace_id = ? AND e.started_at < ? AND +e.ended_at > ?";
    auto cur = scan_by_end(db, workspace_id, from, to) ? db.query(by_end, workspace_id, from, to)
                                                       : db.query(by_start, workspace_id, to, from);
    while (cur.next()) rows.push_back(read_entry(cur));
    // Sorted here rather than by SQL, which would copy every column through its sorter.
    std::sort(rows.begin(), rows.end(), [](const EntryRow& a, const EntryRow& b) {
        return a.started_at != b.started_at ? a.started_at > b.started_at : a.id < b.id;
    });
    return rows;
}

std::vector<ProjectTotals> project_totals(db::Connection& db, const std::string& workspace_id) {
    std::vector<ProjectTotals> rows;
    auto cur = db.query(
        "SELECT project_id, actual_seconds, billable_seconds, eligible_value FROM project_totals WHERE workspace_id = ?",
        workspace_id);
    while (cur.next()) rows.push_back({cur.text(0), cur.i64(1), cur.i64(2), cur.i64(3)});
    return rows;
}

void rebuild_project_totals(db::Connection& db, const std::string& workspace_id) {
    std::map<std::string, Contribution> totals;
    {
        auto cur = db.query(std::string("SELECT ") + kEntryColumns +
                                ", p.model, w.rounding_minutes FROM time_entries e JOIN projects p ON p.id = e.project_id "
                                "JOIN workspaces w ON w.id = e.workspace_id WHERE e.workspace_id = ?",
                            workspace_id);
        while (cur.next()) {
            const auto c = contribution(read_entry(cur), cur.text(15), cur.i64(16));
            auto& t = totals[cur.text(1)];
            t.actual_seconds += c.actual_seconds;
            t.billable_seconds += c.billable_seconds;
            t.eligible_value += c.eligible_value;
        }
    }
    db.exec("DELETE FROM project_totals WHERE workspace_id = ?", workspace_id);
    for (const auto& [project_id, t] : totals) {
        db.exec("INSERT INTO project_totals (project_id, workspace_id, actual_seconds, billable_seconds, eligible_value) "
                "VALUES (?, ?, ?, ?, ?)",
                project_id, workspace_id, t.actual_seconds, t.billable_seconds, t.eligible_value);
    }
}

std::optional<TimerRow> find_timer(db::Connection& db, const std::string& workspace_id) {
    auto cur = db.query(
        "SELECT id, project_id, task_id, description, billable, state, started_at, segment_started_at, "
        "accumulated_seconds, version FROM timers WHERE workspace_id = ?",
        workspace_id);
    if (!cur.next()) return std::nullopt;
    TimerRow t;
    t.id = cur.text(0);
    t.project_id = cur.text(1);
    t.task_id = cur.opt_text(2);
    t.description = cur.text(3);
    t.billable = cur.boolean(4);
    t.state = cur.text(5);
    t.started_at = cur.i64(6);
    t.segment_started_at = cur.opt_i64(7);
    t.accumulated_seconds = cur.i64(8);
    t.version = cur.i64(9);
    return t;
}

void save_timer(db::Connection& db, const std::string& workspace_id, const TimerRow& t) {
    db.exec("DELETE FROM timers WHERE workspace_id = ?", workspace_id);
    db.exec("INSERT INTO timers (id, workspace_id, project_id, task_id, description, billable, state, started_at, "
            "segment_started_at, accumulated_seconds, version) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            t.id, workspace_id, t.project_id, t.task_id, t.description, t.billable, t.state, t.started_at,
            t.segment_started_at, t.accumulated_seconds, t.version);
}

}  // namespace kes::server::store
