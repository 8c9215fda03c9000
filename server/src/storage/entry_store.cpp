#include "storage/entry_store.h"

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

}  // namespace

std::string insert_entry(db::Connection& db, const std::string& workspace_id, const EntryRow& e, Seconds now) {
    std::string id = e.id.empty() ? new_uuid() : e.id;
    db.exec("INSERT INTO time_entries (id, workspace_id, project_id, task_id, description, private_note, started_at, "
            "ended_at, billable, rate, reviewed, overlap, overage_decision, covered_seconds, invoice_id, version, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, workspace_id, e.project_id, e.task_id, e.description, e.private_note, e.started_at, e.ended_at,
            e.billable, e.rate, e.reviewed, e.overlap, e.overage_decision, e.covered_seconds, e.invoice_id, e.version,
            now);
    return id;
}

void update_entry(db::Connection& db, const std::string& workspace_id, const EntryRow& e) {
    db.exec("UPDATE time_entries SET project_id = ?, task_id = ?, description = ?, private_note = ?, started_at = ?, "
            "ended_at = ?, billable = ?, rate = ?, reviewed = ?, overlap = ?, overage_decision = ?, "
            "covered_seconds = ?, version = ? WHERE id = ? AND workspace_id = ?",
            e.project_id, e.task_id, e.description, e.private_note, e.started_at, e.ended_at, e.billable, e.rate,
            e.reviewed, e.overlap, e.overage_decision, e.covered_seconds, e.version, e.id, workspace_id);
}

void delete_entry(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    db.exec("DELETE FROM time_entries WHERE id = ? AND workspace_id = ?", id, workspace_id);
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
    auto cur = db.query(
        "SELECT id FROM time_entries WHERE workspace_id = ? AND started_at < ? AND ended_at > ? AND id <> ?",
        workspace_id, end, start, except_id);
    while (cur.next()) ids.push_back(cur.text(0));
    return ids;
}

void mark_overlap(db::Connection& db, const std::string& workspace_id, const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        db.exec("UPDATE time_entries SET overlap = 1 WHERE id = ? AND workspace_id = ?", id, workspace_id);
    }
}

std::vector<EntryView> entries_for_period(db::Connection& db, const std::string& workspace_id, Seconds from,
                                          Seconds to) {
    std::vector<EntryView> rows;
    auto cur = db.query(std::string("SELECT ") + kEntryColumns +
                            ", p.name, c.name, p.color, p.model FROM time_entries e "
                            "JOIN projects p ON p.id = e.project_id JOIN clients c ON c.id = p.client_id "
                            "WHERE e.workspace_id = ? AND e.started_at < ? AND e.ended_at > ? "
                            "ORDER BY e.started_at DESC, e.id",
                        workspace_id, to, from);
    while (cur.next()) rows.push_back({read_entry(cur), cur.text(15), cur.text(16), cur.text(17), cur.text(18)});
    return rows;
}

std::vector<ProjectTotals> project_totals(db::Connection& db, const std::string& workspace_id,
                                          std::int64_t rounding_seconds) {
    // Billing-time rounding per entry, then the value of each entry half-up to the cent.
    std::vector<ProjectTotals> rows;
    const std::int64_t r = rounding_seconds > 0 ? rounding_seconds : 1;
    auto cur = db.query(
        "SELECT e.project_id, SUM(e.ended_at - e.started_at), "
        "SUM(CASE WHEN e.billable = 1 AND COALESCE(e.overage_decision, '') <> 'write_off' "
        "THEN e.ended_at - e.started_at ELSE 0 END), "
        "SUM(CASE WHEN e.billable = 1 AND e.invoice_id IS NULL AND (p.model = 'hourly' OR e.overage_decision = 'invoice') "
        "THEN ((((e.ended_at - e.started_at - e.covered_seconds + ? - 1) / ?) * ?) * e.rate + 1800) / 3600 ELSE 0 END) "
        "FROM time_entries e JOIN projects p ON p.id = e.project_id WHERE e.workspace_id = ? GROUP BY e.project_id",
        r, r, r, workspace_id);
    while (cur.next()) rows.push_back({cur.text(0), cur.i64(1), cur.i64(2), cur.i64(3)});
    return rows;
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
