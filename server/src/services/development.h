#pragma once
// Repositories with branch rules, development sessions sent from the desktop and
// their review (approve, edit, discard, split, merge, delete), and commit context.
// Each call runs in its own transaction.

#include <optional>
#include <string>
#include <vector>

#include "domain.h"
#include "services/entries.h"
#include "db/database.h"
#include "domain/development.h"

namespace kes::server::development {

struct NewRepository {
    std::optional<std::string> project_id;
    std::string identity;
    std::string alias;
};
// The new (or already linked) repository's id.
[[nodiscard]] Outcome<std::string> link_repository(db::Connection& db, const std::string& ws, const NewRepository& input,
                                                   Seconds now);

struct RepositorySettings {
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    bool billable = true;
    bool tracking_enabled = false;
    std::vector<BranchRule> rules;
    std::int64_t version = 0;
};
[[nodiscard]] Outcome<void> configure_repository(db::Connection& db, const std::string& ws, const std::string& id,
                                                 const RepositorySettings& input);

struct NewSession {
    std::string local_id;
    std::string repository_id;
    std::string branch;
    Seconds started_at = 0;
    Seconds ended_at = 0;
    std::int64_t inferred_seconds = 0;
    std::int64_t merge_seconds = 300;
    std::vector<Evidence> evidence;
};
// Records a suggestion; a session already received (same local id) answers its existing id.
[[nodiscard]] Outcome<std::string> receive_session(db::Connection& db, const std::string& ws, const NewSession& input,
                                                   Seconds now);

// Turns a suggestion into a time entry; returns the entry's id.
[[nodiscard]] Outcome<std::string> approve(db::Connection& db, const std::string& ws, const std::string& id,
                                           std::int64_t version, const entries::NewEntry& entry, Seconds now);

struct SessionAction {
    std::int64_t version = 0;  // of the session the change was based on
    SessionChange change;
};
[[nodiscard]] Outcome<Json> act(db::Connection& db, const std::string& ws, const std::string& id,
                                const SessionAction& action, Seconds now);

struct Commit {
    std::string ref;
    Seconds occurred_at = 0;
    std::optional<std::string> subject;
    std::optional<std::string> branch;
};
struct CommitContext {
    std::string identity;  // owner/name of the repository
    std::vector<Commit> commits;
};
// Adds a suggestion for each new commit that no time entry covers; returns how many.
[[nodiscard]] Outcome<std::int64_t> ingest_commits(db::Connection& db, const std::string& ws,
                                                   const CommitContext& context, Seconds now);

// The repositories with their branch rules, as listed.
[[nodiscard]] Json list_repositories(db::Connection& db, const std::string& ws);
// The development sessions for review, newest first.
[[nodiscard]] Json list_sessions(db::Connection& db, const std::string& ws);

// owner "/" name: letters, digits, "_", "." and "-" before the slash; slashes also after it.
[[nodiscard]] bool is_identity(std::string_view identity);

}  // namespace kes::server::development
