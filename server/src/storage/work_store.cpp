#include "storage/work_store.h"

#include "util/crypto.h"

namespace kes::server::store {
namespace {

constexpr const char* kClientColumns =
    "SELECT id, name, email, address, default_rate, payment_terms, color, archived_at FROM clients ";

ClientRow read_client(const db::Cursor& cur) {
    return ClientRow{cur.text(0), cur.text(1),   cur.text(2), cur.text(3),
                     cur.opt_i64(4), cur.i64(5), cur.text(6), cur.opt_i64(7)};
}

constexpr const char* kProjectColumns =
    "SELECT id, client_id, name, description, model, status, rate, fee, estimate_seconds, cost_rate, target_rate, "
    "color FROM projects ";

ProjectRow read_project(const db::Cursor& cur) {
    ProjectRow p;
    p.id = cur.text(0);
    p.client_id = cur.text(1);
    p.name = cur.text(2);
    p.description = cur.text(3);
    p.model = cur.text(4);
    p.status = cur.text(5);
    p.rate = cur.opt_i64(6);
    p.fee = cur.i64(7);
    p.estimate_seconds = cur.opt_i64(8);
    p.cost_rate = cur.opt_i64(9);
    p.target_rate = cur.opt_i64(10);
    p.color = cur.text(11);
    return p;
}

}  // namespace

std::string insert_client(db::Connection& db, const std::string& workspace_id, const ClientRow& c, Seconds now) {
    std::string id = c.id.empty() ? new_uuid() : c.id;
    db.exec("INSERT INTO clients (id, workspace_id, name, email, address, default_rate, payment_terms, color, "
            "created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, workspace_id, c.name, c.email, c.address, c.default_rate, c.payment_terms, c.color, now);
    return id;
}

bool update_client(db::Connection& db, const std::string& workspace_id, const ClientRow& c) {
    return db.exec("UPDATE clients SET name = ?, email = ?, address = ?, default_rate = ?, payment_terms = ?, "
                   "color = ? WHERE id = ? AND workspace_id = ?",
                   c.name, c.email, c.address, c.default_rate, c.payment_terms, c.color, c.id, workspace_id) > 0;
}

bool archive_client(db::Connection& db, const std::string& workspace_id, const std::string& id, Seconds now) {
    return db.exec("UPDATE clients SET archived_at = COALESCE(archived_at, ?) WHERE id = ? AND workspace_id = ?", now,
                   id, workspace_id) > 0;
}

std::optional<ClientRow> find_client(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    auto cur = db.query(std::string(kClientColumns) + "WHERE id = ? AND workspace_id = ?", id, workspace_id);
    if (!cur.next()) return std::nullopt;
    return read_client(cur);
}

std::vector<ClientRow> list_clients(db::Connection& db, const std::string& workspace_id) {
    std::vector<ClientRow> rows;
    auto cur = db.query(std::string(kClientColumns) + "WHERE workspace_id = ? ORDER BY name, id", workspace_id);
    while (cur.next()) rows.push_back(read_client(cur));
    return rows;
}

std::string insert_project(db::Connection& db, const std::string& workspace_id, const ProjectRow& p, Seconds now) {
    std::string id = p.id.empty() ? new_uuid() : p.id;
    db.exec("INSERT INTO projects (id, workspace_id, client_id, name, description, model, status, rate, fee, "
            "estimate_seconds, cost_rate, target_rate, color, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, workspace_id, p.client_id, p.name, p.description, p.model, p.status, p.rate, p.fee,
            p.estimate_seconds, p.cost_rate, p.target_rate, p.color, now);
    return id;
}

bool set_project_status(db::Connection& db, const std::string& workspace_id, const std::string& id,
                        const std::string& status) {
    return db.exec("UPDATE projects SET status = ? WHERE id = ? AND workspace_id = ?", status, id, workspace_id) > 0;
}

std::optional<ProjectRow> find_project(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    auto cur = db.query(std::string(kProjectColumns) + "WHERE id = ? AND workspace_id = ?", id, workspace_id);
    if (!cur.next()) return std::nullopt;
    return read_project(cur);
}

std::vector<ProjectRow> list_projects(db::Connection& db, const std::string& workspace_id) {
    std::vector<ProjectRow> rows;
    auto cur = db.query(std::string(kProjectColumns) + "WHERE workspace_id = ? ORDER BY name, id", workspace_id);
    while (cur.next()) rows.push_back(read_project(cur));
    return rows;
}

std::string insert_task(db::Connection& db, const std::string& workspace_id, const TaskRow& t, Seconds now) {
    std::string id = t.id.empty() ? new_uuid() : t.id;
    db.exec("INSERT INTO tasks (id, workspace_id, project_id, title, completed_at, created_at) VALUES (?, ?, ?, ?, ?, ?)",
            id, workspace_id, t.project_id, t.title, t.completed_at, now);
    return id;
}

bool set_task_completed(db::Connection& db, const std::string& workspace_id, const std::string& id,
                        std::optional<Seconds> completed_at) {
    return db.exec("UPDATE tasks SET completed_at = ? WHERE id = ? AND workspace_id = ?", completed_at, id,
                   workspace_id) > 0;
}

std::optional<TaskRow> find_task(db::Connection& db, const std::string& workspace_id, const std::string& id) {
    auto cur = db.query("SELECT id, project_id, title, completed_at FROM tasks WHERE id = ? AND workspace_id = ?", id,
                        workspace_id);
    if (!cur.next()) return std::nullopt;
    return TaskRow{cur.text(0), cur.text(1), cur.text(2), cur.opt_i64(3)};
}

std::vector<TaskRow> list_tasks(db::Connection& db, const std::string& workspace_id) {
    std::vector<TaskRow> rows;
    auto cur = db.query(
        "SELECT id, project_id, title, completed_at FROM tasks WHERE workspace_id = ? ORDER BY created_at, id",
        workspace_id);
    while (cur.next()) rows.push_back({cur.text(0), cur.text(1), cur.text(2), cur.opt_i64(3)});
    return rows;
}

bool timer_on_client(db::Connection& db, const std::string& workspace_id, const std::string& client_id) {
    auto cur = db.query(
        "SELECT 1 FROM timers t JOIN projects p ON p.id = t.project_id WHERE t.workspace_id = ? AND "
        "p.client_id = ? AND t.state <> 'stopped'",
        workspace_id, client_id);
    return cur.next();
}

}  // namespace kes::server::store
