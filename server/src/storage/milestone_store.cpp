/*
 * Stores the milestones of projects, each with its price, its ready flag and the invoice it is on,
 * if any. Reads join the project to fill in the client, which the milestone row does not hold, so
 * writes never touch it. Edits and invoicing go through separate updates, so that neither
 * overwrites the other's columns.
 */
#include "storage/milestone_store.h"

#include "db/columns.h"
#include "util/crypto.h"

namespace kes::server::store {
namespace {

// Used for inserting as well as reading, so a column of another table cannot be added here.
constexpr db::Columns kMilestoneColumns{
    db::column("id", &MilestoneRow::id),
    db::column("project_id", &MilestoneRow::project_id),
    db::column("title", &MilestoneRow::title),
    db::column("amount", &MilestoneRow::amount),
    db::column("ready", &MilestoneRow::ready),
    db::column("invoice_id", &MilestoneRow::invoice_id),
};

// The client comes from the project (alias p).
constexpr db::Columns kMilestoneClientColumns{db::column("p.client_id", &MilestoneRow::client_id)};

// The inner join leaves out a milestone whose project row is gone.
const std::string& select_sql() {
    static const std::string sql = "SELECT " + kMilestoneColumns.list("m") + ", " + kMilestoneClientColumns.list() +
                                   " FROM milestones m JOIN projects p ON p.id = m.project_id ";
    return sql;
}

MilestoneRow read_milestone(const db::Cursor& cur) {
    auto m = kMilestoneColumns.read(cur);
    // The client id comes after the six milestone columns, at index 6.
    kMilestoneClientColumns.read_into(cur, m, kMilestoneColumns.count);
    return m;
}

}  // namespace

std::string insert_milestone(db::Connection& db, const std::string& ws, const MilestoneRow& m, Seconds now) {
    static const std::string sql = kMilestoneColumns.insert_sql("milestones", "workspace_id, created_at");
    // Copied because the caller's record is const and an empty id has to be filled in; the id
    // actually stored is returned.
    MilestoneRow row = m;
    if (row.id.empty()) row.id = new_uuid();
    db.exec(sql, ws, now, kMilestoneColumns.values(row));
    return row.id;
}

// Leaves invoice_id and project_id alone, even if they differ in the record passed in.
void update_milestone(db::Connection& db, const std::string& ws, const MilestoneRow& m) {
    db.exec("UPDATE milestones SET title = ?, amount = ?, ready = ? WHERE id = ? AND workspace_id = ?", m.title,
            m.amount, m.ready, m.id, ws);
}

// Removes them whether or not they are ready or on an invoice.
void delete_project_milestones(db::Connection& db, const std::string& ws, const std::string& project_id) {
    db.exec("DELETE FROM milestones WHERE project_id = ? AND workspace_id = ?", project_id, ws);
}

// A nullopt writes null, which takes the milestone off its invoice.
void set_milestone_invoice(db::Connection& db, const std::string& ws, const std::string& id,
                           const std::optional<std::string>& invoice_id) {
    db.exec("UPDATE milestones SET invoice_id = ? WHERE id = ? AND workspace_id = ?", invoice_id, id, ws);
}

std::optional<MilestoneRow> find_milestone(db::Connection& db, const std::string& ws, const std::string& id) {
    static const std::string sql = select_sql() + "WHERE m.id = ? AND m.workspace_id = ?";
    auto cur = db.query(sql, id, ws);
    if (!cur.next()) return std::nullopt;
    return read_milestone(cur);
}

std::vector<MilestoneRow> list_milestones(db::Connection& db, const std::string& ws) {
    // Groups milestones by project, oldest first within each, with the id deciding ties.
    static const std::string sql = select_sql() + "WHERE m.workspace_id = ? ORDER BY m.project_id, m.created_at, m.id";
    auto cur = db.query(sql, ws);
    return db::read_all(cur, read_milestone);
}

}  // namespace kes::server::store
