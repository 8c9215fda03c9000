#pragma once
// Rules for clients, projects and tasks. Each call runs in its own transaction.

#include <optional>
#include <string>

#include "domain.h"
#include "db/database.h"
#include "domain/work.h"

namespace kes::server::work {

// A client's fields as sent; payment terms left out are the workspace's for a
// new client, and stay as they were for an edit.
struct ClientFields {
    Client client;
    std::optional<std::int64_t> payment_terms;
};

[[nodiscard]] Outcome<std::string> create_client(db::Connection& db, const std::string& ws, ClientFields fields,
                                                 Seconds now);
// Replaces the editable fields of client `id`.
[[nodiscard]] Outcome<void> update_client(db::Connection& db, const std::string& ws, const std::string& id,
                                          ClientFields fields);
// Refused while the workspace timer runs on one of the client's projects.
[[nodiscard]] Outcome<void> archive_client(db::Connection& db, const std::string& ws, const std::string& id,
                                           Seconds now);

[[nodiscard]] Outcome<std::string> create_project(db::Connection& db, const std::string& ws,
                                                  Project project, Seconds now);
// What the project dialog edits. Rates change only future work (entries keep
// their rate snapshot); the model and fee change only while no work exists.
struct ProjectEdit {
    std::string name;
    std::string description;
    std::optional<std::int64_t> rate;
    std::optional<std::int64_t> estimate_seconds;
    std::optional<BillingModel> model;  // absent: unchanged
    std::optional<std::int64_t> fee;   // absent: unchanged
};
[[nodiscard]] Outcome<void> update_project(db::Connection& db, const std::string& ws, const std::string& id,
                                           const ProjectEdit& edit, Seconds now);
[[nodiscard]] Outcome<void> set_project_status(db::Connection& db, const std::string& ws, const std::string& id,
                                               ProjectStatus status);

struct NewTask {
    std::string project_id;
    std::string title;
};
[[nodiscard]] Outcome<std::string> create_task(db::Connection& db, const std::string& ws, const NewTask& task,
                                               Seconds now);
[[nodiscard]] Outcome<void> set_task_completed(db::Connection& db, const std::string& ws, const std::string& id,
                                               bool completed, Seconds now);

// Checks that `project_id` (and `task_id`, when given) belong to the workspace and fit together.
[[nodiscard]] Outcome<Project> usable_project(db::Connection& db, const std::string& ws,
                                                        const std::string& project_id,
                                                        const std::optional<std::string>& task_id);
// As usable_project, for new work (an entry, a timer start): an archived
// client's projects take none.
[[nodiscard]] Outcome<Project> project_for_new_work(db::Connection& db, const std::string& ws,
                                                              const std::string& project_id,
                                                              const std::optional<std::string>& task_id);

}  // namespace kes::server::work
