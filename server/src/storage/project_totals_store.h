#pragma once
// Storage of each project's lifetime totals (actual and billable time, unbilled
// value), kept beside the entries so the lists need not sum every entry per
// request. What an entry adds is figured by services/project_totals.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/work.h"

namespace kes::server::store {

struct ProjectTotals {
    std::string project_id;
    std::int64_t actual_seconds = 0;
    std::int64_t billable_seconds = 0;
    std::int64_t eligible_value = 0;  // unallocated hourly work, cents
};

// What an entry of a project is priced with beyond itself.
struct EntryPricing {
    BillingModel model = BillingModel::Hourly;
    std::int64_t rounding_minutes = 0;
};

// The stored lifetime totals of the workspace's projects that have entries.
[[nodiscard]] std::vector<ProjectTotals> project_totals(db::Connection& db, const std::string& workspace_id);
// The model and rounding an entry of `project_id` is priced with; nullopt for a project not in the workspace.
[[nodiscard]] std::optional<EntryPricing> entry_pricing(db::Connection& db, const std::string& workspace_id,
                                                        const std::string& project_id);
// Adds each figure of `change` (signed) to the project's stored totals.
void add_to_project_totals(db::Connection& db, const std::string& workspace_id, const ProjectTotals& change);
// Replaces the workspace's stored totals with `totals`.
void replace_project_totals(db::Connection& db, const std::string& workspace_id,
                            const std::vector<ProjectTotals>& totals);

}  // namespace kes::server::store
