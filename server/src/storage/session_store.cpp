#include "storage/session_store.h"

#include "util/crypto.h"

namespace kes::server::store {
namespace {

using Json = nlohmann::json;

constexpr const char* kColumns =
    "s.id, s.local_id, s.repository_id, s.branch, s.status, s.project_id, s.task_id, s.billable, s.description, "
    "s.started_at, s.ended_at, s.proposed_started_at, s.inferred_seconds, s.adjusted_seconds, s.merge_seconds, "
    "s.confidence, s.reason, s.time_entry_id, s.approved_at, s.version";

SessionRow read_session(const db::Cursor& c) {
    SessionRow s;
    s.id = c.text(0);
    s.local_id = c.text(1);
    s.repository_id = c.text(2);
    s.branch = c.text(3);
    s.status = c.text(4);
    s.project_id = c.opt_text(5);
    s.task_id = c.opt_text(6);
    s.billable = c.boolean(7);
    s.description = c.text(8);
    s.started_at = c.i64(9);
    s.ended_at = c.i64(10);
    s.proposed_started_at = c.opt_i64(11);
    s.inferred_seconds = c.i64(12);
    s.adjusted_seconds = c.opt_i64(13);
    s.merge_seconds = c.i64(14);
    s.confidence = c.text(15);
    s.reason = c.text(16);
    s.time_entry_id = c.opt_text(17);
    s.approved_at = c.opt_i64(18);
    s.version = c.i64(19);
    return s;
}

void save_evidence(db::Connection& db, const std::string& session_id, const std::vector<Evidence>& evidence) {
    db.exec("DELETE FROM session_evidence WHERE session_id = ?", session_id);
    std::int64_t position = 0;
    for (const auto& e : evidence) {
        db.exec("INSERT INTO session_evidence (session_id, position, at, kind, detail) VALUES (?, ?, ?, ?, ?)",
                session_id, position++, e.at, e.kind, e.detail);
    }
}

std::vector<Evidence> load_evidence(db::Connection& db, const std::string& session_id) {
    std::vector<Evidence> evidence;
    auto c = db.query("SELECT at, kind, detail FROM session_evidence WHERE session_id = ? ORDER BY position", session_id);
    while (c.next()) evidence.push_back({c.i64(0), c.text(1), c.text(2)});
    return evidence;
}

template <class T>
Json opt(const std::optional<T>& v) {
    return v ? Json(*v) : Json();
}

Json opt_time(const std::optional<Seconds>& v) { return v ? Json(format_timestamp(*v)) : Json(); }

}  // namespace

std::string insert_session(db::Connection& db, const std::string& ws, const SessionRow& s, Seconds now) {
    std::string id = s.id.empty() ? new_uuid() : s.id;
    db.exec("INSERT INTO development_sessions (id, workspace_id, local_id, repository_id, branch, status, project_id, "
            "task_id, billable, description, started_at, ended_at, proposed_started_at, inferred_seconds, "
            "adjusted_seconds, merge_seconds, confidence, reason, time_entry_id, approved_at, version, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
            id, ws, s.local_id, s.repository_id, s.branch, s.status, s.project_id, s.task_id, s.billable,
            s.description, s.started_at, s.ended_at, s.proposed_started_at, s.inferred_seconds, s.adjusted_seconds,
            s.merge_seconds, s.confidence, s.reason, s.time_entry_id, s.approved_at, s.version, now);
    save_evidence(db, id, s.evidence);
    return id;
}

void update_session(db::Connection& db, const std::string& ws, const SessionRow& s, bool with_evidence) {
    db.exec("UPDATE development_sessions SET branch = ?, status = ?, project_id = ?, task_id = ?, billable = ?, "
            "description = ?, started_at = ?, ended_at = ?, proposed_started_at = ?, inferred_seconds = ?, "
            "adjusted_seconds = ?, confidence = ?, reason = ?, time_entry_id = ?, approved_at = ?, version = ? "
            "WHERE id = ? AND workspace_id = ?",
            s.branch, s.status, s.project_id, s.task_id, s.billable, s.description, s.started_at, s.ended_at,
            s.proposed_started_at, s.inferred_seconds, s.adjusted_seconds, s.confidence, s.reason, s.time_entry_id,
            s.approved_at, s.version, s.id, ws);
    if (with_evidence) save_evidence(db, s.id, s.evidence);
}

void delete_session(db::Connection& db, const std::string& ws, const std::string& id) {
    db.exec("DELETE FROM development_sessions WHERE id = ? AND workspace_id = ?", id, ws);
}

std::optional<SessionRow> find_session(db::Connection& db, const std::string& ws, const std::string& id) {
    std::optional<SessionRow> s;
    {
        auto c = db.query(std::string("SELECT ") + kColumns +
                              " FROM development_sessions s WHERE s.id = ? AND s.workspace_id = ?",
                          id, ws);
        if (c.next()) s = read_session(c);
    }
    if (s) s->evidence = load_evidence(db, s->id);
    return s;
}

std::optional<std::string> session_by_local_id(db::Connection& db, const std::string& ws, const std::string& local_id) {
    auto c = db.query("SELECT id FROM development_sessions WHERE workspace_id = ? AND local_id = ?", ws, local_id);
    if (!c.next()) return std::nullopt;
    return c.text(0);
}

Json list_sessions(db::Connection& db, const std::string& ws) {
    struct Row {
        SessionRow s;
        std::string alias, identity;
        std::optional<std::string> client_id, client_name, project_name;
    };
    std::vector<Row> rows;
    {
        auto c = db.query(std::string("SELECT ") + kColumns +
                              ", r.alias, r.identity, p.client_id, cl.name, p.name FROM development_sessions s "
                              "JOIN repositories r ON r.id = s.repository_id "
                              "LEFT JOIN projects p ON p.id = s.project_id LEFT JOIN clients cl ON cl.id = p.client_id "
                              "WHERE s.workspace_id = ? ORDER BY s.started_at DESC, s.id LIMIT 500",
                          ws);
        while (c.next()) {
            rows.push_back({read_session(c), c.text(20), c.text(21), c.opt_text(22), c.opt_text(23), c.opt_text(24)});
        }
    }
    Json list = Json::array();
    for (auto& row : rows) {
        const auto& s = row.s;
        Json evidence = Json::array();
        for (const auto& e : load_evidence(db, s.id)) {
            evidence.push_back({{"at", format_timestamp(e.at)}, {"kind", e.kind}, {"detail", e.detail}});
        }
        list.push_back({{"id", s.id},
                        {"version", s.version},
                        {"status", s.status},
                        {"repository_id", s.repository_id},
                        {"alias", row.alias},
                        {"identity", row.identity},
                        {"branch", s.branch},
                        {"client_id", opt(row.client_id)},
                        {"client_name", opt(row.client_name)},
                        {"project_id", opt(s.project_id)},
                        {"project_name", opt(row.project_name)},
                        {"task_id", opt(s.task_id)},
                        {"billable", s.billable},
                        {"description", s.description},
                        {"started_at", format_timestamp(s.started_at)},
                        {"ended_at", format_timestamp(s.ended_at)},
                        {"proposed_started_at", opt_time(s.proposed_started_at)},
                        {"inferred_seconds", s.inferred_seconds},
                        {"adjusted_seconds", opt(s.adjusted_seconds)},
                        {"confidence", s.confidence},
                        {"reason", s.reason},
                        {"evidence", evidence},
                        {"time_entry_id", opt(s.time_entry_id)},
                        {"approved_at", opt_time(s.approved_at)}});
    }
    return list;
}

}  // namespace kes::server::store
