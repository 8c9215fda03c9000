/*
 * Stores time entries and answers the questions asked of them: by id, by period, by invoice and by
 * billing state. Period and overlap reads first ask scan_by_end which end of the workspace's
 * history is nearer, then run one of two queries that carry the same conditions but walk different
 * indexes. The invoice link and the overlap flag have writers of their own. Overlap is a stored
 * flag, not a computed one, so after an entry's times change it stays as it was until mark_overlap
 * or refresh_overlap is run.
 */
#include "storage/entry_store.h"

#include <algorithm>

#include "db/columns.h"
#include "util/crypto.h"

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
// The full row for inserts and reads. As update_entry uses only the middle part, saving an edited
// entry cannot move it on or off an invoice; set_entries_invoice does that.
constexpr auto kEntryColumns = db::Columns{db::column("id", &EntryRow::id)} + kEntryFields +
                               db::Columns{db::column("invoice_id", &EntryRow::invoice_id)};

// What the lists show beside an entry, from its project and client (aliases p and cl).
constexpr db::Columns kEntryViewColumns{
    db::column("p.name", &EntryView::project_name),
    db::column("cl.name", &EntryView::client_name),
    db::column("p.color", &EntryView::color),
    db::column("p.model", &EntryView::model),
};

// Entries touching [from, to) are read from whichever end of the workspace's
// history is nearer, so a recent period does not walk years of older entries
// (and an old one not the newer). True: walk by end time.
bool scan_by_end(db::Connection& db, const std::string& workspace_id, Seconds from, Seconds to) {
    // Both stay empty for a workspace without entries, as MIN and MAX then return a single NULL.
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
    // With no entries either walk finds nothing, so the choice does not matter.
    if (!earliest || !latest) return false;
    // Compares how much history each walk would cross. With entries from day 0 to day 1000, the
    // period 990 to 1000 gives 10 < 1000 and walks by end; the period 0 to 10 gives 1000 < 10,
    // which is false, and walks by start. A wrong guess costs time but never changes the result.
    return *latest - from < to - *earliest;
}

}  // namespace

std::string insert_entry(db::Connection& db, const std::string& workspace_id, const EntryRow& e, Seconds now) {
    static const std::string sql = kEntryColumns.insert_sql("time_entries", "workspace_id, created_at");
    EntryRow stored = e;
    if (stored.id.empty()) stored.id = new_uuid();
    // Workspace and creation time are bound first, in the order named in insert_sql.
    db.exec(sql, workspace_id, now, kEntryColumns.values(stored));
    return stored.id;
}

// Overwrites all of kEntryFields from the given row, overlap included, so a copy read before the
// flag was refreshed would put the old value back. The version is stored as given and not
// compared, so a check for concurrent edits belongs before this call.
void update_entry(db::Connection& db, const std::string& workspace_id, const EntryRow& e) {
    static const std::string sql = kEntryFields.update_sql("time_entries", "id = ? AND workspace_id = ?");
    db.exec(sql, kEntryFields.values(e), e.id, workspace_id);
}

void delete_entry(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    db.exec("DELETE FROM time_entries WHERE id = ? AND workspace_id = ?", id, workspace_id);
}

std::optional<EntryRow> find_entry(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    static const std::string sql =
        "SELECT " + kEntryColumns.list() + " FROM time_entries WHERE id = ? AND workspace_id = ?";
    auto cur = db.query(sql, id, workspace_id);
    if (!cur.next()) return std::nullopt;
    return kEntryColumns.read(cur);
}

// Rows come back in no set order, and ids that are unknown or belong to another workspace are
// simply absent. Match the results by id, not by position.
std::vector<EntryRow> find_entries(db::Connection& db, const std::string& workspace_id,
                                   const std::vector<std::string>& ids) {
    // The planner cannot size an id list and would otherwise walk the whole workspace.
    static const db::EngineSql sql([](db::EngineKind e) {
        return "SELECT " + kEntryColumns.list() + " FROM time_entries WHERE " + db::dialect::in_id_list(e, "id") +
               " AND " + db::dialect::unindexed(e, "workspace_id") + " = ?";
    });
    auto cur = db.query(sql(db.engine()), db::IdList{ids}, workspace_id);
    return kEntryColumns.read_all(cur);
}

// Two spans overlap when each starts before the other ends. Both comparisons are strict, so an
// entry from 10:00 to 11:00 does not overlap one from 11:00 to 12:00. An entry being checked
// against its neighbours passes its own id as except_id, or it would find itself.
std::vector<std::string> overlapping_entries(db::Connection& db, const std::string& workspace_id, Seconds start,
                                             Seconds end, const std::string& except_id) {
    // The other bound is kept from steering the index choice.
    static const db::EngineSql by_end([](db::EngineKind e) {
        return "SELECT id FROM time_entries WHERE workspace_id = ? AND ended_at > ? AND " +
               db::dialect::unindexed(e, "started_at") + " < ? AND id <> ?";
    });
    static const db::EngineSql by_start([](db::EngineKind e) {
        return "SELECT id FROM time_entries WHERE workspace_id = ? AND started_at < ? AND " +
               db::dialect::unindexed(e, "ended_at") + " > ? AND id <> ?";
    });
    // The bound values swap places between the two: by_end compares ended_at with start first,
    // by_start compares started_at with end first.
    auto cur = scan_by_end(db, workspace_id, start, end)
                   ? db.query(by_end(db.engine()), workspace_id, start, end, except_id)
                   : db.query(by_start(db.engine()), workspace_id, end, start, except_id);
    return db::read_all(cur, [](const db::Cursor& row) { return row.get<std::string>(0); });
}

// Only ever sets the flag; clearing it is left to refresh_overlap.
void mark_overlap(db::Connection& db, const std::string& workspace_id, const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        db.exec("UPDATE time_entries SET overlap = 1 WHERE id = ? AND workspace_id = ?", id, workspace_id);
    }
}

std::vector<EntryRow> entries_for_period(db::Connection& db, const std::string& workspace_id, Seconds from,
                                         Seconds to) {
    // The other bound is kept from steering the index choice.
    static const std::string select = "SELECT " + kEntryColumns.list("e") + " FROM time_entries e ";
    static const db::EngineSql by_end([](db::EngineKind e) {
        return select + "WHERE e.workspace_id = ? AND e.ended_at > ? AND " + db::dialect::unindexed(e, "e.started_at") +
               " < ?";
    });
    static const db::EngineSql by_start([](db::EngineKind e) {
        return select + "WHERE e.workspace_id = ? AND e.started_at < ? AND " + db::dialect::unindexed(e, "e.ended_at") +
               " > ?";
    });
    // As in overlapping_entries, the bounds are bound in opposite order for the two queries.
    // Entries that merely touch the edge of the period are left out, and those crossing it are
    // returned whole, not clipped.
    auto cur = scan_by_end(db, workspace_id, from, to) ? db.query(by_end(db.engine()), workspace_id, from, to)
                                                       : db.query(by_start(db.engine()), workspace_id, to, from);
    auto rows = kEntryColumns.read_all(cur);
    // Sorted here rather than by SQL, which would copy every column through its sorter.
    std::sort(rows.begin(), rows.end(), [](const EntryRow& a, const EntryRow& b) {
        // Newest first, with the id deciding between equal starts so that the order is the same
        // whichever walk was used.
        return a.started_at != b.started_at ? a.started_at > b.started_at : a.id < b.id;
    });
    return rows;
}

// Uses only the ids of the given rows and replaces any link already stored, so whether an entry
// may be billed must be decided before. An empty optional releases the entries.
void set_entries_invoice(db::Connection& db, const std::string& workspace_id, const std::vector<EntryRow>& entries,
                         const std::optional<std::string>& invoice_id) {
    std::vector<std::string> ids;
    ids.reserve(entries.size());
    for (const auto& e : entries) ids.push_back(e.id);
    static const db::EngineSql sql([](db::EngineKind e) {
        return "UPDATE time_entries SET invoice_id = ? WHERE " + db::dialect::in_id_list(e, "id") + " AND " +
               db::dialect::unindexed(e, "workspace_id") + " = ?";
    });
    db.exec(sql(db.engine()), invoice_id, db::IdList{ids}, workspace_id);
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
    // Entries with time not yet covered and no decision on it: one of 3600 seconds with 2400
    // covered still waits for 1200. They come oldest first. The project's billing model is not
    // checked, so pass a prepaid project.
    static const std::string sql = "SELECT " + kEntryColumns.list() +
                                   " FROM time_entries WHERE workspace_id = ? AND project_id = ? AND billable = 1 "
                                   "AND invoice_id IS NULL AND overage_decision IS NULL "
                                   "AND covered_seconds < ended_at - started_at ORDER BY started_at, id";
    auto cur = db.query(sql, workspace_id, project_id);
    return kEntryColumns.read_all(cur);
}

std::vector<EntryRow> unbilled_reviewed_entries(db::Connection& db, const std::string& workspace_id) {
    // Looks only at the invoice link and the two flags, across all projects. Prepaid entries are
    // therefore included, whatever their covered_seconds or overage_decision.
    static const std::string sql = "SELECT " + kEntryColumns.list() +
                                   " FROM time_entries WHERE workspace_id = ? AND invoice_id IS NULL "
                                   "AND reviewed = 1 AND billable = 1 ORDER BY started_at, id";
    auto cur = db.query(sql, workspace_id);
    return kEntryColumns.read_all(cur);
}

std::vector<EntryView> all_entries(db::Connection& db, const std::string& workspace_id) {
    // The alias on the entry columns is needed because names such as id also exist in the joined
    // tables. The joins are inner, so an entry appears only together with its project and client.
    static const std::string sql = "SELECT " + kEntryColumns.list("e") + ", " + kEntryViewColumns.list() +
                                   " FROM time_entries e JOIN projects p ON p.id = e.project_id "
                                   "JOIN clients cl ON cl.id = p.client_id WHERE e.workspace_id = ? "
                                   "ORDER BY e.started_at, e.id";
    auto cur = db.query(sql, workspace_id);
    return db::read_all(cur, [](const db::Cursor& row) {
        EntryView view;
        view.entry = kEntryColumns.read(row);
        // The view columns follow the entry's in the SELECT, so reading them starts at
        // kEntryColumns.count; swapping the two lists would break this offset.
        kEntryViewColumns.read_into(row, view, kEntryColumns.count);
        return view;
    });
}

// Recomputes the flag from the stored times, so call it after the change is written. Only the
// given ids are corrected: when an entry moves away from another, pass the former neighbour too,
// or it keeps its flag.
void refresh_overlap(db::Connection& db, const std::string& workspace_id, const std::vector<std::string>& ids) {
    for (const auto& id : ids) {
        const auto entry = find_entry(db, workspace_id, id);
        // An id that is gone, for example just deleted, is skipped, so a list collected earlier
        // can be passed as it is.
        if (!entry) continue;
        const bool overlap = !overlapping_entries(db, workspace_id, entry->started_at, entry->ended_at, id).empty();
        // Saves a write when the flag is already right.
        if (overlap == entry->overlap) continue;
        db.exec("UPDATE time_entries SET overlap = ? WHERE id = ? AND workspace_id = ?", overlap, id, workspace_id);
    }
}

}  // namespace kes::server::store
