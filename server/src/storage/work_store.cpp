/*
 * Stores clients, projects and tasks, and answers two questions about whether work hangs on a
 * project or client. Inserts and reads share one column table per record, while updates name a
 * narrower set of columns, so some fields change only through their own function. Each update
 * returns true when a row was affected, which makes an unknown id and one of another workspace
 * look the same to the caller.
 */
#include "storage/work_store.h"

#include "db/columns.h"
#include "util/crypto.h"

namespace kes::server::store {
namespace {

// What update_client writes: not the id, nor the archiving done on its own.
constexpr db::Columns kClientFields{
    db::column("name", &ClientRow::name),
    db::column("email", &ClientRow::email),
    db::column("address", &ClientRow::address),
    db::column("default_rate", &ClientRow::default_rate),
    db::column("payment_terms", &ClientRow::payment_terms),
    db::column("color", &ClientRow::color),
};
// Adds the two columns update_client must leave alone, so editing a client can neither change its
// id nor undo its archiving.
constexpr auto kClientColumns = db::Columns{db::column("id", &ClientRow::id)} + kClientFields +
                                db::Columns{db::column("archived_at", &ClientRow::archived_at)};

// Serves inserts and reads only. A column added here is not editable until update_project names it
// too.
constexpr db::Columns kProjectColumns{
    db::column("id", &ProjectRow::id),
    db::column("client_id", &ProjectRow::client_id),
    db::column("name", &ProjectRow::name),
    db::column("description", &ProjectRow::description),
    db::column("model", &ProjectRow::model),
    db::column("status", &ProjectRow::status),
    db::column("rate", &ProjectRow::rate),
    db::column("fee", &ProjectRow::fee),
    db::column("estimate_seconds", &ProjectRow::estimate_seconds),
    db::column("cost_rate", &ProjectRow::cost_rate),
    db::column("target_rate", &ProjectRow::target_rate),
    db::column("color", &ProjectRow::color),
};

// The creation time is not part of TaskRow: insert_task writes it beside these columns, and
// list_tasks sorts by it.
constexpr db::Columns kTaskColumns{
    db::column("id", &TaskRow::id),
    db::column("project_id", &TaskRow::project_id),
    db::column("title", &TaskRow::title),
    db::column("completed_at", &TaskRow::completed_at),
};

}  // namespace

// Fills an empty id on a copy and returns the id stored. An archived_at set in `c` is written as
// well.
std::string insert_client(db::Connection& db, const std::string& workspace_id, const ClientRow& c, Seconds now) {
    static const std::string sql = kClientColumns.insert_sql("clients", "workspace_id, created_at");
    ClientRow row = c;
    if (row.id.empty()) row.id = new_uuid();
    // The workspace and time come first because insert_sql is given their columns as the leading
    // ones.
    db.exec(sql, workspace_id, now, kClientColumns.values(row));
    return row.id;
}

// Leaves archived_at as stored, whatever `c` holds.
bool update_client(db::Connection& db, const std::string& workspace_id, const ClientRow& c) {
    static const std::string sql = kClientFields.update_sql("clients", "id = ? AND workspace_id = ?");
    return db.exec(sql, kClientFields.values(c), c.id, workspace_id) > 0;
}

// COALESCE keeps the first archiving time: a client archived at 100 and again at 200 stays at 100,
// and the second call still returns true because the row matched.
bool archive_client(db::Connection& db, const std::string& workspace_id, const std::string& id, Seconds now) {
    return db.exec("UPDATE clients SET archived_at = COALESCE(archived_at, ?) WHERE id = ? AND workspace_id = ?", now,
                   id, workspace_id) > 0;
}

std::optional<ClientRow> find_client(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    static const std::string sql = "SELECT " + kClientColumns.list() + " FROM clients WHERE id = ? AND workspace_id = ?";
    auto cur = db.query(sql, id, workspace_id);
    if (!cur.next()) return std::nullopt;
    return kClientColumns.read(cur);
}

// Archived clients are included, so a caller that wants only active ones must look at archived_at.
// The id settles the order of equal names.
std::vector<ClientRow> list_clients(db::Connection& db, const std::string& workspace_id) {
    static const std::string sql = "SELECT " + kClientColumns.list() + " FROM clients WHERE workspace_id = ? ORDER BY name, id";
    auto cur = db.query(sql, workspace_id);
    return kClientColumns.read_all(cur);
}

// Same id handling as insert_client: a given id is kept, an empty one replaced by a new UUID.
std::string insert_project(db::Connection& db, const std::string& workspace_id, const ProjectRow& p, Seconds now) {
    static const std::string sql = kProjectColumns.insert_sql("projects", "workspace_id, created_at");
    ProjectRow row = p;
    if (row.id.empty()) row.id = new_uuid();
    db.exec(sql, workspace_id, now, kProjectColumns.values(row));
    return row.id;
}

// The way to change a stored project's status here, since update_project does not write it.
bool set_project_status(db::Connection& db, const std::string& workspace_id, const std::string& id,
                        ProjectStatus status) {
    return db.exec("UPDATE projects SET status = ? WHERE id = ? AND workspace_id = ?", status, id, workspace_id) > 0;
}

std::optional<ProjectRow> find_project(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    static const std::string sql = "SELECT " + kProjectColumns.list() + " FROM projects WHERE id = ? AND workspace_id = ?";
    auto cur = db.query(sql, id, workspace_id);
    if (!cur.next()) return std::nullopt;
    return kProjectColumns.read(cur);
}

// Returns projects of every status.
std::vector<ProjectRow> list_projects(db::Connection& db, const std::string& workspace_id) {
    static const std::string sql = "SELECT " + kProjectColumns.list() + " FROM projects WHERE workspace_id = ? ORDER BY name, id";
    auto cur = db.query(sql, workspace_id);
    return kProjectColumns.read_all(cur);
}

// The client, status, cost rate, target rate and color in `p` are ignored and keep their stored
// values.
bool update_project(db::Connection& db, const std::string& workspace_id, const ProjectRow& p) {
    return db.exec("UPDATE projects SET name = ?, description = ?, model = ?, rate = ?, fee = ?, estimate_seconds = ? "
                   "WHERE id = ? AND workspace_id = ?",
                   p.name, p.description, p.model, p.rate, p.fee, p.estimate_seconds, p.id, workspace_id) > 0;
}

// Any one of five checks is enough. A stopped timer does not count, and neither does a milestone
// that has no invoice of its own and is named by no invoice source; the latter check still finds a
// milestone whose invoice_id is empty.
bool project_has_work(db::Connection& db, const std::string& workspace_id, const std::string& project_id) {
    // The outer SELECT has no table, so it gives one row when a check holds and none otherwise.
    // Each of the five checks takes a workspace and project pair, ten values in all; a check added
    // here needs its own pair at the matching place.
    auto cur = db.query(
        "SELECT 1 WHERE EXISTS (SELECT 1 FROM time_entries WHERE workspace_id = ? AND project_id = ?) "
        "OR EXISTS (SELECT 1 FROM timers WHERE workspace_id = ? AND project_id = ? AND state <> 'stopped') "
        "OR EXISTS (SELECT 1 FROM hour_buckets WHERE workspace_id = ? AND project_id = ?) "
        "OR EXISTS (SELECT 1 FROM agreements WHERE workspace_id = ? AND project_id = ?) "
        "OR EXISTS (SELECT 1 FROM milestones m WHERE m.workspace_id = ? AND m.project_id = ? AND "
        "(m.invoice_id IS NOT NULL OR EXISTS (SELECT 1 FROM invoice_sources s WHERE s.milestone_id = m.id)))",
        workspace_id, project_id, workspace_id, project_id, workspace_id, project_id, workspace_id, project_id,
        workspace_id, project_id);
    // The row's presence is the answer; its value is not read.
    return cur.next();
}

std::string insert_task(db::Connection& db, const std::string& workspace_id, const TaskRow& t, Seconds now) {
    static const std::string sql = kTaskColumns.insert_sql("tasks", "workspace_id, created_at");
    TaskRow row = t;
    if (row.id.empty()) row.id = new_uuid();
    db.exec(sql, workspace_id, now, kTaskColumns.values(row));
    return row.id;
}

// An empty `completed_at` marks the task as open again. Unlike archive_client, a repeated call
// overwrites the earlier time.
bool set_task_completed(db::Connection& db, const std::string& workspace_id, const std::string& id,
                        std::optional<Seconds> completed_at) {
    return db.exec("UPDATE tasks SET completed_at = ? WHERE id = ? AND workspace_id = ?", completed_at, id,
                   workspace_id) > 0;
}

std::optional<TaskRow> find_task(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    static const std::string sql = "SELECT " + kTaskColumns.list() + " FROM tasks WHERE id = ? AND workspace_id = ?";
    auto cur = db.query(sql, id, workspace_id);
    if (!cur.next()) return std::nullopt;
    return kTaskColumns.read(cur);
}

// Tasks of all projects, completed or not, in order of creation. Those created in the same second
// are ordered by id, which keeps the list stable between calls.
std::vector<TaskRow> list_tasks(db::Connection& db, const std::string& workspace_id) {
    static const std::string sql = "SELECT " + kTaskColumns.list() + " FROM tasks WHERE workspace_id = ? ORDER BY created_at, id";
    auto cur = db.query(sql, workspace_id);
    return kTaskColumns.read_all(cur);
}

// A timer row holds only its project, so the client is reached through the join. Any state other
// than stopped counts, the same test project_has_work applies to timers.
bool timer_on_client(db::Connection& db, const std::string& workspace_id, const std::string& client_id) {
    auto cur = db.query(
        "SELECT 1 FROM timers t JOIN projects p ON p.id = t.project_id WHERE t.workspace_id = ? AND "
        "p.client_id = ? AND t.state <> 'stopped'",
        workspace_id, client_id);
    return cur.next();
}

}  // namespace kes::server::store
