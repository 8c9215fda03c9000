#pragma once
// Storage of development sessions and their evidence, scoped by workspace id.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/development.h"
#include "util/time.h"

namespace kes::server::store {

struct SessionRow {
    std::string id;
    std::string local_id;
    std::string repository_id;
    std::string branch;
    SessionStatus status = SessionStatus::Suggested;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    bool billable = true;
    std::string description;
    Seconds started_at = 0;
    Seconds ended_at = 0;
    std::optional<Seconds> proposed_started_at;
    std::int64_t inferred_seconds = 0;
    std::optional<std::int64_t> adjusted_seconds;
    std::int64_t merge_seconds = 300;
    std::string confidence;
    std::string reason;
    std::optional<std::string> time_entry_id;
    std::optional<Seconds> approved_at;
    std::int64_t version = 1;
    std::vector<Evidence> evidence;
};

std::string insert_session(db::Connection& db, const std::string& ws, const SessionRow& s, Seconds now);
// Writes every field but the evidence unless `with_evidence`; sets the stored version to s.version.
void update_session(db::Connection& db, const std::string& ws, const SessionRow& s, bool with_evidence);
void delete_session(db::Connection& db, const std::string& ws, const std::string& id);
[[nodiscard]] std::optional<SessionRow> find_session(db::Connection& db, const std::string& ws, const std::string& id);
[[nodiscard]] std::optional<std::string> session_by_local_id(db::Connection& db, const std::string& ws,
                                                             const std::string& local_id);
// A session as the review list shows it: with its repository, project and client.
struct SessionView {
    SessionRow session;  // with its evidence
    std::string alias;
    std::string identity;
    std::optional<std::string> client_id;
    std::optional<std::string> client_name;
    std::optional<std::string> project_name;
};
// Newest first: every suggestion of the workspace, and its 500 most recent
// approved or discarded sessions.
[[nodiscard]] std::vector<SessionView> list_sessions(db::Connection& db, const std::string& ws);

}  // namespace kes::server::store
