#pragma once
// Storage of repositories with branch rules, commit suggestions, notifications
// and close progress, scoped by workspace id.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/development.h"
#include "util/time.h"

namespace kes::server::store {

struct RepositoryRow {
    std::string id;
    std::string identity;
    std::string alias;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    bool billable = true;
    bool tracking_enabled = true;
    std::int64_t version = 1;
    std::vector<BranchRule> rules;
};

std::string insert_repository(db::Connection& db, const std::string& ws, const RepositoryRow& r, Seconds now);
[[nodiscard]] std::optional<RepositoryRow> find_repository(db::Connection& db, const std::string& ws,
                                                           const std::string& id);
[[nodiscard]] std::optional<std::string> repository_by_identity(db::Connection& db, const std::string& ws,
                                                                const std::string& identity);
// Writes settings and replaces the rules; sets the stored version to r.version.
void update_repository(db::Connection& db, const std::string& ws, const RepositoryRow& r);
// With their rules, by identity.
[[nodiscard]] std::vector<RepositoryRow> list_repositories(db::Connection& db, const std::string& ws);

struct CommitSuggestion {
    std::string identity;
    std::string commit_ref;
    std::optional<std::string> subject;
    std::optional<std::string> branch;
    Seconds occurred_at = 0;
    std::string reason;
};
// Adds the suggestion unless this commit is already known; true when added.
bool insert_suggestion(db::Connection& db, const std::string& ws, const CommitSuggestion& s, Seconds now);
bool set_suggestion_status(db::Connection& db, const std::string& ws, const std::string& id,
                           const std::string& status);

struct SuggestionRow {
    std::string id;
    std::string status;  // "pending", "accepted" or "rejected"
    std::optional<std::string> subject;
    std::string commit_ref;
    std::string reason;
};
// The 200 newest by commit time.
[[nodiscard]] std::vector<SuggestionRow> list_suggestions(db::Connection& db, const std::string& ws);

void insert_notification(db::Connection& db, const std::string& ws, const std::string& kind, const std::string& title,
                         const std::string& detail, const std::string& target, Seconds now);
bool snooze_notification(db::Connection& db, const std::string& ws, const std::string& id, Seconds until);
struct NotificationRow {
    std::string id;
    std::string kind;
    std::string title;
    std::string detail;
    std::string target;
};
// Removes the notifications that lead to `target` (a path without its slash).
void remove_notifications_to(db::Connection& db, const std::string& ws, const std::string& target);
// The 100 newest notifications not snoozed at `now`.
[[nodiscard]] std::vector<NotificationRow> list_notifications(db::Connection& db, const std::string& ws, Seconds now);

void save_close(db::Connection& db, const std::string& ws, const std::string& starts_on, const std::string& ends_on,
                std::int64_t step, const std::string& notes, Seconds now);
struct CloseRow {
    std::string starts_on;  // YYYY-MM-DD
    std::string ends_on;
    std::int64_t step = 0;
    std::string notes;
};
// The 52 latest periods.
[[nodiscard]] std::vector<CloseRow> list_closes(db::Connection& db, const std::string& ws);

}  // namespace kes::server::store
