/*
 * Keeps running per-project sums and reads the settings an entry is priced with. A caller takes
 * the pricing from entry_pricing, works out what an entry adds or removes, and passes the
 * difference to add_to_project_totals. replace_project_totals instead writes a whole workspace
 * anew from sums computed elsewhere. Nothing here checks the sums against the entries, so each
 * change to an entry must be matched by a change here.
 */
#include "storage/project_totals_store.h"

#include "db/columns.h"

namespace kes::server::store {
namespace {

constexpr db::Columns kTotalsColumns{
    db::column("project_id", &ProjectTotals::project_id),
    db::column("actual_seconds", &ProjectTotals::actual_seconds),
    db::column("billable_seconds", &ProjectTotals::billable_seconds),
    db::column("eligible_value", &ProjectTotals::eligible_value),
};

// Aliases p (the project) and w (its workspace).
constexpr db::Columns kPricingColumns{
    db::column("p.model", &EntryPricing::model),
    db::column("w.rounding_minutes", &EntryPricing::rounding_minutes),
};

}  // namespace

std::vector<ProjectTotals> project_totals(db::Connection& db, const std::string& workspace_id) {
    static const std::string sql = "SELECT " + kTotalsColumns.list() + " FROM project_totals WHERE workspace_id = ?";
    auto cur = db.query(sql, workspace_id);
    return kTotalsColumns.read_all(cur);
}

// The model comes from the project and the rounding from its workspace, hence the join.
std::optional<EntryPricing> entry_pricing(db::Connection& db, const std::string& workspace_id,
                                          const std::string& project_id) {
    static const std::string sql = "SELECT " + kPricingColumns.list() +
                                   " FROM projects p JOIN workspaces w ON w.id = p.workspace_id "
                                   "WHERE p.id = ? AND p.workspace_id = ?";
    auto cur = db.query(sql, project_id, workspace_id);
    if (!cur.next()) return std::nullopt;
    return kPricingColumns.read(cur);
}

// The first change for a project becomes its row; later ones are added in the database, so no
// earlier read is needed. With 3600 actual seconds stored, a change of -600 leaves 3000.
void add_to_project_totals(db::Connection& db, const std::string& workspace_id, const ProjectTotals& change) {
    db.exec("INSERT INTO project_totals (project_id, workspace_id, actual_seconds, billable_seconds, eligible_value) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT (project_id) DO UPDATE SET "
            "actual_seconds = project_totals.actual_seconds + excluded.actual_seconds, "
            "billable_seconds = project_totals.billable_seconds + excluded.billable_seconds, "
            "eligible_value = project_totals.eligible_value + excluded.eligible_value",
            change.project_id, workspace_id, change.actual_seconds, change.billable_seconds, change.eligible_value);
}

// A project absent from `totals` loses its row, and an empty list clears the workspace. A project
// may appear just once, since project_id is the conflict key and this insert has no ON CONFLICT.
// Delete and inserts are separate statements, so they belong in one transaction.
void replace_project_totals(db::Connection& db, const std::string& workspace_id,
                            const std::vector<ProjectTotals>& totals) {
    static const std::string insert = kTotalsColumns.insert_sql("project_totals", "workspace_id");
    db.exec("DELETE FROM project_totals WHERE workspace_id = ?", workspace_id);
    for (const auto& t : totals) db.exec(insert, workspace_id, kTotalsColumns.values(t));
}

}  // namespace kes::server::store
