#pragma once
// Storage of fixed-price milestones, scoped by workspace id.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "util/time.h"

namespace kes::server::store {

struct MilestoneRow {
    std::string id;
    std::string project_id;
    std::string client_id;  // the project's client; read only
    std::string title;
    std::int64_t amount = 0;
    bool ready = false;
    std::optional<std::string> invoice_id;  // the live invoice holding it
};

std::string insert_milestone(db::Connection& db, const std::string& ws, const MilestoneRow& m, Seconds now);
// Writes title, amount and ready.
void update_milestone(db::Connection& db, const std::string& ws, const MilestoneRow& m);
void set_milestone_invoice(db::Connection& db, const std::string& ws, const std::string& id,
                           const std::optional<std::string>& invoice_id);
[[nodiscard]] std::optional<MilestoneRow> find_milestone(db::Connection& db, const std::string& ws,
                                                         const std::string& id);
// Removes the project's milestones; only for a project no invoice ever drew on.
void delete_project_milestones(db::Connection& db, const std::string& ws, const std::string& project_id);
// In project order, then as created.
[[nodiscard]] std::vector<MilestoneRow> list_milestones(db::Connection& db, const std::string& ws);

}  // namespace kes::server::store
