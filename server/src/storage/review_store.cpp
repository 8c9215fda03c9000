#include "storage/review_store.h"

#include "util/crypto.h"

namespace kes::server::store {
namespace {

using Json = nlohmann::json;

Json opt(const std::optional<std::string>& v) { return v ? Json(*v) : Json(); }

std::vector<BranchRule> load_rules(db::Connection& db, const std::string& repository_id) {
    std::vector<BranchRule> rules;
    auto cur = db.query(
        "SELECT pattern, project_id, task_id, billable FROM branch_rules WHERE repository_id = ? ORDER BY position",
        repository_id);
    while (cur.next()) rules.push_back({cur.text(0), cur.opt_text(1), cur.opt_text(2), cur.boolean(3)});
    return rules;
}

void save_rules(db::Connection& db, const std::string& repository_id, const std::vector<BranchRule>& rules) {
    db.exec("DELETE FROM branch_rules WHERE repository_id = ?", repository_id);
    std::int64_t position = 0;
    for (const auto& rule : rules) {
        db.exec("INSERT INTO branch_rules (id, repository_id, position, pattern, project_id, task_id, billable) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                new_uuid(), repository_id, position++, rule.pattern, rule.project_id, rule.task_id, rule.billable);
    }
}

}  // namespace

std::string insert_repository(db::Connection& db, const std::string& ws, const RepositoryRow& r, Seconds now) {
    std::string id = r.id.empty() ? new_uuid() : r.id;
    db.exec("INSERT INTO repositories (id, workspace_id, identity, alias, project_id, task_id, billable, "
            "tracking_enabled, version, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, ws, r.identity, r.alias, r.project_id, r.task_id, r.billable, r.tracking_enabled, r.version, now);
    save_rules(db, id, r.rules);
    return id;
}

std::optional<RepositoryRow> find_repository(db::Connection& db, const std::string& ws, const std::string& id) {
    RepositoryRow r;
    {
        auto cur = db.query(
            "SELECT id, identity, alias, project_id, task_id, billable, tracking_enabled, version FROM repositories "
            "WHERE id = ? AND workspace_id = ?",
            id, ws);
        if (!cur.next()) return std::nullopt;
        r = RepositoryRow{cur.text(0),    cur.text(1),    cur.text(2),    cur.opt_text(3), cur.opt_text(4),
                          cur.boolean(5), cur.boolean(6), cur.i64(7),     {}};
    }
    r.rules = load_rules(db, r.id);
    return r;
}

std::optional<std::string> repository_by_identity(db::Connection& db, const std::string& ws,
                                                  const std::string& identity) {
    auto cur = db.query("SELECT id FROM repositories WHERE workspace_id = ? AND identity = ?", ws, identity);
    if (!cur.next()) return std::nullopt;
    return cur.text(0);
}

void update_repository(db::Connection& db, const std::string& ws, const RepositoryRow& r) {
    db.exec("UPDATE repositories SET project_id = ?, task_id = ?, billable = ?, tracking_enabled = ?, version = ? "
            "WHERE id = ? AND workspace_id = ?",
            r.project_id, r.task_id, r.billable, r.tracking_enabled, r.version, r.id, ws);
    save_rules(db, r.id, r.rules);
}

Json list_repositories(db::Connection& db, const std::string& ws) {
    std::vector<std::string> ids;
    {
        auto cur = db.query("SELECT id FROM repositories WHERE workspace_id = ? ORDER BY identity, id", ws);
        while (cur.next()) ids.push_back(cur.text(0));
    }
    Json list = Json::array();
    for (const auto& id : ids) {
        const auto r = find_repository(db, ws, id);
        if (!r) continue;
        Json rules = Json::array();
        for (const auto& rule : r->rules) {
            rules.push_back({{"pattern", rule.pattern},
                             {"projectId", opt(rule.project_id)},
                             {"taskId", opt(rule.task_id)},
                             {"billable", rule.billable}});
        }
        list.push_back({{"id", r->id},
                        {"identity", r->identity},
                        {"alias", r->alias},
                        {"project_id", opt(r->project_id)},
                        {"task_id", opt(r->task_id)},
                        {"billable", r->billable},
                        {"tracking_enabled", r->tracking_enabled},
                        {"branch_rules", rules},
                        {"version", r->version}});
    }
    return list;
}

bool insert_suggestion(db::Connection& db, const std::string& ws, const CommitSuggestion& s, Seconds now) {
    {
        auto cur = db.query("SELECT 1 FROM commit_suggestions WHERE workspace_id = ? AND identity = ? AND commit_ref = ?",
                            ws, s.identity, s.commit_ref);
        if (cur.next()) return false;
    }
    db.exec("INSERT INTO commit_suggestions (id, workspace_id, identity, commit_ref, subject, branch, occurred_at, "
            "status, reason, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 'pending', ?, ?)",
            new_uuid(), ws, s.identity, s.commit_ref, s.subject, s.branch, s.occurred_at, s.reason, now);
    return true;
}

bool set_suggestion_status(db::Connection& db, const std::string& ws, const std::string& id,
                           const std::string& status) {
    return db.exec("UPDATE commit_suggestions SET status = ? WHERE id = ? AND workspace_id = ?", status, id, ws) > 0;
}

Json list_suggestions(db::Connection& db, const std::string& ws) {
    Json list = Json::array();
    auto cur = db.query(
        "SELECT id, status, subject, commit_ref, reason FROM commit_suggestions WHERE workspace_id = ? "
        "ORDER BY occurred_at DESC, id LIMIT 200",
        ws);
    while (cur.next()) {
        list.push_back({{"id", cur.text(0)},
                        {"status", cur.text(1)},
                        {"subject", opt(cur.opt_text(2))},
                        {"commit_ref", cur.text(3)},
                        {"reason", cur.text(4)}});
    }
    return list;
}

void insert_notification(db::Connection& db, const std::string& ws, const std::string& kind, const std::string& title,
                         const std::string& detail, const std::string& target, Seconds now) {
    db.exec("INSERT INTO notifications (id, workspace_id, kind, title, detail, target, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            new_uuid(), ws, kind, title, detail, target, now);
}

bool snooze_notification(db::Connection& db, const std::string& ws, const std::string& id, Seconds until) {
    return db.exec("UPDATE notifications SET snoozed_until = ? WHERE id = ? AND workspace_id = ?", until, id, ws) > 0;
}

Json list_notifications(db::Connection& db, const std::string& ws, Seconds now) {
    Json list = Json::array();
    auto cur = db.query(
        "SELECT id, kind, title, detail, target FROM notifications WHERE workspace_id = ? AND "
        "(snoozed_until IS NULL OR snoozed_until <= ?) ORDER BY created_at DESC, id LIMIT 100",
        ws, now);
    while (cur.next()) {
        list.push_back({{"id", cur.text(0)},
                        {"kind", cur.text(1)},
                        {"title", cur.text(2)},
                        {"detail", cur.text(3)},
                        {"target", cur.text(4)}});
    }
    return list;
}

void save_close(db::Connection& db, const std::string& ws, const std::string& starts_on, const std::string& ends_on,
                std::int64_t step, const std::string& notes, Seconds now) {
    db.exec("DELETE FROM closes WHERE workspace_id = ? AND starts_on = ? AND ends_on = ?", ws, starts_on, ends_on);
    db.exec("INSERT INTO closes (workspace_id, starts_on, ends_on, step, notes, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
            ws, starts_on, ends_on, step, notes, now);
}

Json list_closes(db::Connection& db, const std::string& ws) {
    Json list = Json::array();
    auto cur = db.query(
        "SELECT starts_on, ends_on, step, notes FROM closes WHERE workspace_id = ? ORDER BY starts_on DESC LIMIT 52", ws);
    while (cur.next()) {
        list.push_back({{"starts_on", cur.text(0)}, {"ends_on", cur.text(1)}, {"step", cur.i64(2)}, {"notes", cur.text(3)}});
    }
    return list;
}

}  // namespace kes::server::store
