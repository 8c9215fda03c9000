#pragma once
// Storage of clients, projects and tasks. Every query is scoped by workspace id:
// a record of another workspace is simply not found.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/work.h"
#include "util/time.h"

namespace kes::server::store {

// Clients and projects are stored as their domain records are.
using ClientRow = Client;
using ProjectRow = Project;

struct TaskRow {
    std::string id;
    std::string project_id;
    std::string title;
    // Empty while the task is open.
    std::optional<Seconds> completed_at;
};

std::string insert_client(db::Connection& db, const std::string& workspace_id, const ClientRow& c, Seconds now);
bool update_client(db::Connection& db, const std::string& workspace_id, const ClientRow& c);
// Calling it again keeps the time of the first call.
bool archive_client(db::Connection& db, const std::string& workspace_id, const std::string& id, Seconds now);
[[nodiscard]] std::optional<ClientRow> find_client(db::Connection& db, const std::string& workspace_id,
                                                   const std::string& id);
[[nodiscard]] std::vector<ClientRow> list_clients(db::Connection& db, const std::string& workspace_id);

std::string insert_project(db::Connection& db, const std::string& workspace_id, const ProjectRow& p, Seconds now);
bool set_project_status(db::Connection& db, const std::string& workspace_id, const std::string& id,
                        ProjectStatus status);
[[nodiscard]] std::optional<ProjectRow> find_project(db::Connection& db, const std::string& workspace_id,
                                                     const std::string& id);
[[nodiscard]] std::vector<ProjectRow> list_projects(db::Connection& db, const std::string& workspace_id);
// Writes the fields a project edit may change: name, description, model, rate, fee and estimate.
bool update_project(db::Connection& db, const std::string& workspace_id, const ProjectRow& p);
// True once the project holds work its billing model was applied to: time
// entries, a timer, hour buckets, schedules or a milestone ever put on an invoice.
[[nodiscard]] bool project_has_work(db::Connection& db, const std::string& workspace_id, const std::string& project_id);

std::string insert_task(db::Connection& db, const std::string& workspace_id, const TaskRow& t, Seconds now);
// Pass nullopt to mark the task as open again.
bool set_task_completed(db::Connection& db, const std::string& workspace_id, const std::string& id,
                        std::optional<Seconds> completed_at);
[[nodiscard]] std::optional<TaskRow> find_task(db::Connection& db, const std::string& workspace_id,
                                               const std::string& id);
[[nodiscard]] std::vector<TaskRow> list_tasks(db::Connection& db, const std::string& workspace_id);

// True when the workspace's timer runs (or is paused) on a project of the client.
[[nodiscard]] bool timer_on_client(db::Connection& db, const std::string& workspace_id, const std::string& client_id);

}  // namespace kes::server::store
