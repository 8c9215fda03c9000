#pragma once
// The active projects of a workspace snapshot, as a table for people and as
// JSON for scripts. Pure.

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kes/result.h"

namespace kes::cli {

struct ProjectRow {
    std::string id;
    std::string client;
    std::string name;
    std::string model;
};

// The snapshot's projects whose status is "active", in the snapshot's order.
[[nodiscard]] Result<std::vector<ProjectRow>> active_projects(const nlohmann::json& snapshot);

// Columns ID, CLIENT, NAME, MODEL, aligned by characters (not bytes); a
// sentence instead when there are none.
[[nodiscard]] std::string project_table(const std::vector<ProjectRow>& rows);

// [{"id", "client", "name", "model"}, …]
[[nodiscard]] nlohmann::ordered_json project_json(const std::vector<ProjectRow>& rows);

}  // namespace kes::cli
