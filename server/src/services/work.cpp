/*
 * Creates and edits clients, projects and tasks, and decides which projects can take work. Each
 * change runs in one transaction that checks the rows it depends on, writes, and applies the
 * effects on milestones or invoice schedules before committing, so these stand or fall together.
 * The two project lookups at the end only read and open no transaction; callers such as the timer
 * run them inside their own.
 */
#include "services/work.h"

#include "services/agreements.h"
#include "services/milestones.h"
#include "storage/accounts_store.h"
#include "storage/milestone_store.h"
#include "storage/work_store.h"

namespace kes::server::work {

Outcome<std::string> create_client(db::Connection& db, const std::string& ws, ClientFields fields, Seconds now) {
    db::Transaction tx(db);
    auto& client = fields.client;
    // Terms given in the request win, then the workspace's default. If the workspace is not found,
    // the client keeps the terms it came with.
    if (fields.payment_terms) {
        client.payment_terms = *fields.payment_terms;
    } else if (const auto workspace = store::find_workspace(db, ws)) {
        client.payment_terms = workspace->payment_terms;
    }
    auto id = store::insert_client(db, ws, client, now);
    tx.commit();
    return id;
}

Outcome<void> update_client(db::Connection& db, const std::string& ws, const std::string& id,
                            ClientFields fields) {
    auto& client = fields.client;
    // The id argument replaces whatever id the fields carried, so the row updated is the one
    // checked below.
    client.id = id;
    db::Transaction tx(db);
    const auto current = store::find_client(db, ws, id);
    if (!current) return not_found("This client was not found.");
    // Only the payment terms fall back to the stored value; the other fields are written as given.
    client.payment_terms = fields.payment_terms.value_or(current->payment_terms);
    if (!store::update_client(db, ws, client)) return not_found("This client was not found.");
    tx.commit();
    return {};
}

Outcome<void> archive_client(db::Connection& db, const std::string& ws, const std::string& id, Seconds now) {
    db::Transaction tx(db);
    if (!store::find_client(db, ws, id)) return not_found("This client was not found.");
    // Checked before anything is written, so a refused archive leaves the client and its schedules
    // untouched.
    if (store::timer_on_client(db, ws, id)) {
        return conflict("A timer is running on this client's work. Stop it before archiving the client.");
    }
    store::archive_client(db, ws, id, now);
    for (const auto& project : store::list_projects(db, ws)) {
        // Schedules are paused in the same transaction, so an archived client is not left with
        // schedules still active on its projects.
        if (project.client_id == id) agreements::pause_project_schedules(db, ws, project.id);
    }
    tx.commit();
    return {};
}

Outcome<std::string> create_project(db::Connection& db, const std::string& ws, Project project,
                                    Seconds now) {
    db::Transaction tx(db);
    const auto client = store::find_client(db, ws, project.client_id);
    if (!client) return not_found("This client was not found.");
    if (client->archived_at) return conflict("This client is archived. Choose an active client.");
    auto id = store::insert_project(db, ws, project, now);
    // Needs the id just assigned, so it follows the insert. Other billing models get no milestone
    // here.
    if (project.model == BillingModel::Fixed) milestones::add_project_fee(db, ws, id, project.fee, now);
    tx.commit();
    return id;
}

Outcome<void> update_project(db::Connection& db, const std::string& ws, const std::string& id,
                             const ProjectEdit& edit, Seconds now) {
    db::Transaction tx(db);
    auto project = store::find_project(db, ws, id);
    if (!project) return not_found("This project was not found.");
    const auto model = edit.model.value_or(project->model);
    const std::int64_t fee = edit.fee.value_or(project->fee);
    // Compares values and not whether a field was sent: sending a fee of 50000 again for a project
    // that has 50000 is no change, and is allowed even when work exists.
    const bool terms_change = model != project->model || fee != project->fee;
    if (terms_change && store::project_has_work(db, ws, id)) {
        return api_error(409, "PROJECT_HAS_WORK",
                         "This project already has work, so its billing model and fee stay as they are.");
    }
    const bool by_the_hour = model == BillingModel::Hourly || model == BillingModel::Prepaid;
    project->name = edit.name;
    project->description = edit.description;
    project->estimate_seconds = edit.estimate_seconds;
    // The rate has no fallback. Leaving it out clears it, and so does moving to a model that is
    // not billed by the hour.
    project->rate = by_the_hour ? edit.rate : std::nullopt;
    project->model = model;
    project->fee = fee;
    store::update_project(db, ws, *project);
    if (terms_change) {
        // No invoice ever drew on these milestones (no work exists), so they are rebuilt from the new terms.
        store::delete_project_milestones(db, ws, id);
        // Going from hourly to fixed adds a milestone for the new fee; going from fixed to hourly
        // leaves the project with none.
        if (model == BillingModel::Fixed) milestones::add_project_fee(db, ws, id, fee, now);
    }
    tx.commit();
    return {};
}

Outcome<void> set_project_status(db::Connection& db, const std::string& ws, const std::string& id,
                                 ProjectStatus status) {
    db::Transaction tx(db);
    // The update doubles as the existence check: false means there was no such project.
    if (!store::set_project_status(db, ws, id, status)) return not_found("This project was not found.");
    // Making the project active again does not resume its schedules here; they stay as they are.
    if (status != ProjectStatus::Active) agreements::pause_project_schedules(db, ws, id);
    tx.commit();
    return {};
}

Outcome<std::string> create_task(db::Connection& db, const std::string& ws, const NewTask& task, Seconds now) {
    db::Transaction tx(db);
    if (!store::find_project(db, ws, task.project_id)) return not_found("This project was not found.");
    // The empty id is a placeholder; the id to use is the one the insert returns. A new task has
    // no completion time.
    auto id = store::insert_task(db, ws, {"", task.project_id, task.title, std::nullopt}, now);
    tx.commit();
    return id;
}

Outcome<void> set_task_completed(db::Connection& db, const std::string& ws, const std::string& id, bool completed,
                                 Seconds now) {
    db::Transaction tx(db);
    const auto task = store::find_task(db, ws, id);
    if (!task) return not_found("This task was not found.");
    // Completing a task twice keeps the first time: one completed at 1000 and sent again at 5000
    // stays at 1000. Reopening clears it.
    const std::optional<Seconds> at = completed ? std::optional<Seconds>(task->completed_at.value_or(now)) : std::nullopt;
    store::set_task_completed(db, ws, id, at);
    tx.commit();
    return {};
}

// Checks only that the project exists and that the task, if given, belongs to it. Project status
// and an archived client do not matter here.
Outcome<Project> usable_project(db::Connection& db, const std::string& ws, const std::string& project_id,
                                          const std::optional<std::string>& task_id) {
    auto project = store::find_project(db, ws, project_id);
    if (!project) return not_found("This project was not found.");
    if (task_id) {
        const auto task = store::find_task(db, ws, *task_id);
        if (!task) return not_found("This task was not found.");
        if (task->project_id != project_id) return invalid("This task belongs to another project.");
    }
    return *project;
}

// Adds the archived-client check to `usable_project`. Project status is left to the caller;
// `timer::apply` tests it itself.
Outcome<Project> project_for_new_work(db::Connection& db, const std::string& ws,
                                                const std::string& project_id,
                                                const std::optional<std::string>& task_id) {
    auto project = usable_project(db, ws, project_id, task_id);
    if (!project) return project;
    const auto client = store::find_client(db, ws, project->client_id);
    // Only a client that was found and is archived blocks the work; a missing client row does not.
    if (client && client->archived_at) {
        return api_error(409, "CLIENT_ARCHIVED", "This client is archived. Its projects take no new work.");
    }
    return project;
}

}  // namespace kes::server::work
