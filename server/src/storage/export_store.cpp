/*
 * Reads a workspace's time entries for export through one joined query, pairing each entry with
 * its project's name, color and model and its client's name. Columns are read by position, so the
 * SELECT list and the indexes in the loop must change together.
 */
#include "storage/export_store.h"

namespace kes::server::store {

std::vector<EntryView> all_entries(db::Connection& db, const std::string& ws) {
    std::vector<EntryView> rows;
    // The inner joins leave out an entry whose project or client row is missing; e.id settles the
    // order of equal start times.
    auto c = db.query(
        "SELECT e.id, e.project_id, e.task_id, e.description, e.private_note, e.started_at, e.ended_at, e.billable, "
        "e.rate, e.reviewed, e.overlap, e.overage_decision, e.covered_seconds, e.invoice_id, e.version, p.name, "
        "cl.name, p.color, p.model FROM time_entries e JOIN projects p ON p.id = e.project_id "
        "JOIN clients cl ON cl.id = p.client_id WHERE e.workspace_id = ? ORDER BY e.started_at, e.id",
        ws);
    while (c.next()) {
        EntryRow e;
        e.id = c.text(0);
        e.project_id = c.text(1);
        e.task_id = c.opt_text(2);
        e.description = c.text(3);
        e.private_note = c.text(4);
        e.started_at = c.i64(5);
        e.ended_at = c.i64(6);
        e.billable = c.boolean(7);
        e.rate = c.i64(8);
        e.reviewed = c.boolean(9);
        e.overlap = c.boolean(10);
        e.overage_decision = c.opt_text(11);
        e.covered_seconds = c.i64(12);
        e.invoice_id = c.opt_text(13);
        e.version = c.i64(14);
        rows.push_back({std::move(e), c.text(15), c.text(16), c.text(17), c.text(18)});
    }
    return rows;
}

}  // namespace kes::server::store
