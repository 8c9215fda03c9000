/*
 * Stores what feeds a workspace's review work: repositories with their branch rules, suggestions
 * made from commits, notifications and period closes. A repository is spread over two tables, and
 * its functions write or load the rules along with the row, so callers see one RepositoryRow.
 * Suggestions are inserted once per commit and afterwards change status; notifications are hidden
 * for a time or removed by target. Several writes take more than one statement and open no
 * transaction themselves, so the caller's transaction has to hold them together.
 */
#include "storage/review_store.h"

#include "db/columns.h"
#include "util/crypto.h"

namespace kes::server::store {
namespace {

// What update_repository writes: the settings, not the identity.
constexpr db::Columns kRepositoryFields{
    db::column("project_id", &RepositoryRow::project_id),
    db::column("task_id", &RepositoryRow::task_id),
    db::column("billable", &RepositoryRow::billable),
    db::column("tracking_enabled", &RepositoryRow::tracking_enabled),
    db::column("version", &RepositoryRow::version),
};
// Built from the update fields plus the identifying ones, so a setting added to kRepositoryFields
// reaches insert, select and update at once. id, identity and alias are written at insert and left
// alone by update_repository.
constexpr auto kRepositoryColumns =
    db::Columns{
        db::column("id", &RepositoryRow::id),
        db::column("identity", &RepositoryRow::identity),
        db::column("alias", &RepositoryRow::alias),
    } +
    kRepositoryFields;

constexpr db::Columns kRuleColumns{
    db::column("pattern", &BranchRule::pattern),
    db::column("project_id", &BranchRule::project_id),
    db::column("task_id", &BranchRule::task_id),
    db::column("billable", &BranchRule::billable),
};

// What a list shows of a stored suggestion; the columns for writing one are separate because a
// CommitSuggestion has no id or status yet.
constexpr db::Columns kSuggestionColumns{
    db::column("id", &SuggestionRow::id),
    db::column("status", &SuggestionRow::status),
    db::column("subject", &SuggestionRow::subject),
    db::column("commit_ref", &SuggestionRow::commit_ref),
    db::column("reason", &SuggestionRow::reason),
};

constexpr db::Columns kNewSuggestionColumns{
    db::column("identity", &CommitSuggestion::identity),
    db::column("commit_ref", &CommitSuggestion::commit_ref),
    db::column("subject", &CommitSuggestion::subject),
    db::column("branch", &CommitSuggestion::branch),
    db::column("occurred_at", &CommitSuggestion::occurred_at),
    db::column("reason", &CommitSuggestion::reason),
};

// Leaves out snoozed_until, which list_notifications uses as a filter but does not return.
constexpr db::Columns kNotificationColumns{
    db::column("id", &NotificationRow::id),
    db::column("kind", &NotificationRow::kind),
    db::column("title", &NotificationRow::title),
    db::column("detail", &NotificationRow::detail),
    db::column("target", &NotificationRow::target),
};

constexpr db::Columns kCloseColumns{
    db::column("starts_on", &CloseRow::starts_on),
    db::column("ends_on", &CloseRow::ends_on),
    db::column("step", &CloseRow::step),
    db::column("notes", &CloseRow::notes),
};

// Returns the rules in the order they were saved. It does not check the workspace: callers pass an
// id they have already found within it.
std::vector<BranchRule> load_rules(db::Connection& db, const std::string& repository_id) {
    static const std::string sql =
        "SELECT " + kRuleColumns.list() + " FROM branch_rules WHERE repository_id = ? ORDER BY position";
    auto cur = db.query(sql, repository_id);
    return kRuleColumns.read_all(cur);
}

// Replaces the whole list, so an empty one removes all rules. Positions are numbered from 0 in the
// order given, which is the order load_rules restores. Each save gives the rules new ids, so a
// rule's id must not be kept as a lasting reference.
void save_rules(db::Connection& db, const std::string& repository_id, const std::vector<BranchRule>& rules) {
    static const std::string insert = kRuleColumns.insert_sql("branch_rules", "id, repository_id, position");
    db.exec("DELETE FROM branch_rules WHERE repository_id = ?", repository_id);
    std::int64_t position = 0;
    for (const auto& rule : rules) db.exec(insert, new_uuid(), repository_id, position++, kRuleColumns.values(rule));
}

}  // namespace

// Works on a copy so an empty id can be filled in. The caller has to use the returned id, as its
// own row stays unchanged.
std::string insert_repository(db::Connection& db, const std::string& ws, const RepositoryRow& r, Seconds now) {
    static const std::string sql = kRepositoryColumns.insert_sql("repositories", "workspace_id, created_at");
    RepositoryRow row = r;
    if (row.id.empty()) row.id = new_uuid();
    db.exec(sql, ws, now, kRepositoryColumns.values(row));
    // Comes after the repository row, so the rules refer to a repository that already exists.
    save_rules(db, row.id, row.rules);
    return row.id;
}

std::optional<RepositoryRow> find_repository(db::Connection& db, const std::string& ws, const std::string& id) {
    static const std::string sql =
        "SELECT " + kRepositoryColumns.list() + " FROM repositories WHERE id = ? AND workspace_id = ?";
    // The row is read in an inner block so its cursor is closed before load_rules queries the same
    // connection.
    std::optional<RepositoryRow> r;
    {
        auto cur = db.query(sql, id, ws);
        if (cur.next()) r = kRepositoryColumns.read(cur);
    }
    if (r) r->rules = load_rules(db, r->id);
    return r;
}

// Identity is looked up within one workspace, so the same repository can be known to several under
// different ids.
std::optional<std::string> repository_by_identity(db::Connection& db, const std::string& ws,
                                                  const std::string& identity) {
    auto cur = db.query("SELECT id FROM repositories WHERE workspace_id = ? AND identity = ?", ws, identity);
    if (!cur.next()) return std::nullopt;
    return cur.get<std::string>(0);
}

// Writes the settings, then replaces the rules with those in `r`. Pass the full list: a row with
// its rules left empty drops the stored ones. A changed identity or alias in `r` is ignored.
void update_repository(db::Connection& db, const std::string& ws, const RepositoryRow& r) {
    static const std::string sql = kRepositoryFields.update_sql("repositories", "id = ? AND workspace_id = ?");
    db.exec(sql, kRepositoryFields.values(r), r.id, ws);
    save_rules(db, r.id, r.rules);
}

// Loads the rules with one further query per repository, after the list's own cursor has closed.
std::vector<RepositoryRow> list_repositories(db::Connection& db, const std::string& ws) {
    static const std::string sql =
        "SELECT " + kRepositoryColumns.list() + " FROM repositories WHERE workspace_id = ? ORDER BY identity, id";
    std::vector<RepositoryRow> rows;
    {
        auto cur = db.query(sql, ws);
        rows = kRepositoryColumns.read_all(cur);
    }
    for (auto& r : rows) r.rules = load_rules(db, r.id);
    return rows;
}

// Returns true for a new commit and false for one already on record, whose stored status stays as
// it is. So a commit that was dealt with does not return to pending when it is reported again.
bool insert_suggestion(db::Connection& db, const std::string& ws, const CommitSuggestion& s, Seconds now) {
    static const std::string sql = kNewSuggestionColumns.insert_sql(
        "commit_suggestions", "id, workspace_id, status, created_at");
    // A commit already known (workspace, identity, ref) is the expected clash.
    return db.insert(sql, new_uuid(), ws, "pending", now, kNewSuggestionColumns.values(s)).has_value();
}

// False means the workspace has no suggestion with this id. The earlier status is not tested, so
// any status can follow any other.
bool set_suggestion_status(db::Connection& db, const std::string& ws, const std::string& id,
                           const std::string& status) {
    return db.exec("UPDATE commit_suggestions SET status = ? WHERE id = ? AND workspace_id = ?", status, id, ws) > 0;
}

// Sorted by when the commit was made, not when it was reported, so a late report of an old commit
// lands further down and may fall past the 200. Suggestions of every status are included.
std::vector<SuggestionRow> list_suggestions(db::Connection& db, const std::string& ws) {
    static const std::string sql = "SELECT " + kSuggestionColumns.list() +
                                   " FROM commit_suggestions WHERE workspace_id = ? "
                                   "ORDER BY occurred_at DESC, id LIMIT 200";
    auto cur = db.query(sql, ws);
    return kSuggestionColumns.read_all(cur);
}

void insert_notification(db::Connection& db, const std::string& ws, const std::string& kind, const std::string& title,
                         const std::string& detail, const std::string& target, Seconds now) {
    db.exec("INSERT INTO notifications (id, workspace_id, kind, title, detail, target, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?)",
            new_uuid(), ws, kind, title, detail, target, now);
}

// Hides the notification from list_notifications until the given time; a later call overwrites the
// earlier time. False when the workspace has no such notification.
bool snooze_notification(db::Connection& db, const std::string& ws, const std::string& id, Seconds until) {
    return db.exec("UPDATE notifications SET snoozed_until = ? WHERE id = ? AND workspace_id = ?", until, id, ws) > 0;
}

// Removes every notification with exactly this target, snoozed ones included, whatever their kind.
void remove_notifications_to(db::Connection& db, const std::string& ws, const std::string& target) {
    db.exec("DELETE FROM notifications WHERE workspace_id = ? AND target = ?", ws, target);
}

// One snoozed until 1000 is missing at 999 and back at 1000. It returns to its place by creation
// time, not to the top.
std::vector<NotificationRow> list_notifications(db::Connection& db, const std::string& ws, Seconds now) {
    static const std::string sql = "SELECT " + kNotificationColumns.list() +
                                   " FROM notifications WHERE workspace_id = ? AND "
                                   "(snoozed_until IS NULL OR snoozed_until <= ?) ORDER BY created_at DESC, id LIMIT 100";
    auto cur = db.query(sql, ws, now);
    return kNotificationColumns.read_all(cur);
}

// Deleting first makes this a replace: the period keeps one row with the latest step and notes.
// Both dates must match, so the same start with another end is a separate close. The two
// statements need one transaction, or a failure between them would lose the saved progress.
void save_close(db::Connection& db, const std::string& ws, const std::string& starts_on, const std::string& ends_on,
                std::int64_t step, const std::string& notes, Seconds now) {
    db.exec("DELETE FROM closes WHERE workspace_id = ? AND starts_on = ? AND ends_on = ?", ws, starts_on, ends_on);
    db.exec("INSERT INTO closes (workspace_id, starts_on, ends_on, step, notes, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
            ws, starts_on, ends_on, step, notes, now);
}

// Capped at the 52 closes with the latest start; older ones stay stored but are not listed.
std::vector<CloseRow> list_closes(db::Connection& db, const std::string& ws) {
    static const std::string sql = "SELECT " + kCloseColumns.list() +
                                   " FROM closes WHERE workspace_id = ? ORDER BY starts_on DESC LIMIT 52";
    auto cur = db.query(sql, ws);
    return kCloseColumns.read_all(cur);
}

}  // namespace kes::server::store
