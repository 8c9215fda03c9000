/*
 * Keeps development sessions in one table and their ordered evidence in another, and puts the two
 * back together on reading. The column tables pair SQL column names with struct members, and the
 * statement texts, the bound values and the reading of rows all come from them, so their order
 * agrees. Reads take the session row first and then fetch its evidence by session id. Statements
 * kept in static strings are built once, on the first call.
 */
#include "storage/session_store.h"

#include "db/columns.h"
#include "util/crypto.h"

namespace kes::server::store {
namespace {

// What update_session writes; the rest is fixed when the session arrives.
constexpr db::Columns kSessionFields{
    db::column("branch", &SessionRow::branch),
    db::column("status", &SessionRow::status),
    db::column("project_id", &SessionRow::project_id),
    db::column("task_id", &SessionRow::task_id),
    db::column("billable", &SessionRow::billable),
    db::column("description", &SessionRow::description),
    db::column("started_at", &SessionRow::started_at),
    db::column("ended_at", &SessionRow::ended_at),
    db::column("proposed_started_at", &SessionRow::proposed_started_at),
    db::column("inferred_seconds", &SessionRow::inferred_seconds),
    db::column("adjusted_seconds", &SessionRow::adjusted_seconds),
    db::column("confidence", &SessionRow::confidence),
    db::column("reason", &SessionRow::reason),
    db::column("time_entry_id", &SessionRow::time_entry_id),
    db::column("approved_at", &SessionRow::approved_at),
    db::column("version", &SessionRow::version),
};
// The four columns in front are written by insert_session alone. A new member that may change
// later belongs in kSessionFields, one fixed at creation belongs here; either way the reads pick
// it up.
constexpr auto kSessionColumns =
    db::Columns{
        db::column("id", &SessionRow::id),
        db::column("local_id", &SessionRow::local_id),
        db::column("repository_id", &SessionRow::repository_id),
        db::column("merge_seconds", &SessionRow::merge_seconds),
    } +
    kSessionFields;

// What the review list shows beside a session (aliases r, p and cl).
constexpr db::Columns kSessionViewColumns{
    db::column("r.alias", &SessionView::alias),
    db::column("r.identity", &SessionView::identity),
    db::column("p.client_id", &SessionView::client_id),
    db::column("cl.name", &SessionView::client_name),
    db::column("p.name", &SessionView::project_name),
};

// The position is not listed: save_evidence derives it from the place in the vector, and
// load_evidence only sorts by it.
constexpr db::Columns kEvidenceColumns{
    db::column("at", &Evidence::at),
    db::column("kind", &Evidence::kind),
    db::column("detail", &Evidence::detail),
};

// Replaces the whole evidence of a session, so an empty vector leaves it with none.
void save_evidence(db::Connection& db, const std::string& session_id, const std::vector<Evidence>& evidence) {
    static const std::string insert = kEvidenceColumns.insert_sql("session_evidence", "session_id, position");
    db.exec("DELETE FROM session_evidence WHERE session_id = ?", session_id);
    std::int64_t position = 0;
    // Three items get positions 0, 1 and 2, which is the order load_evidence returns them in.
    for (const auto& e : evidence) db.exec(insert, session_id, position++, kEvidenceColumns.values(e));
}

std::vector<Evidence> load_evidence(db::Connection& db, const std::string& session_id) {
    static const std::string sql =
        "SELECT " + kEvidenceColumns.list() + " FROM session_evidence WHERE session_id = ? ORDER BY position";
    auto cur = db.query(sql, session_id);
    return kEvidenceColumns.read_all(cur);
}

}  // namespace

// Works on a copy so that an empty id can be filled in without touching the caller's row; the
// returned id is the one stored.
std::string insert_session(db::Connection& db, const std::string& ws, const SessionRow& s, Seconds now) {
    static const std::string sql = kSessionColumns.insert_sql("development_sessions", "workspace_id, created_at");
    SessionRow row = s;
    if (row.id.empty()) row.id = new_uuid();
    db.exec(sql, ws, now, kSessionColumns.values(row));
    // Uses row.id, not s.id, which may be empty.
    save_evidence(db, row.id, row.evidence);
    return row.id;
}

// The id, local_id, repository_id and merge_seconds of `s` are never written, even if they differ
// from the stored ones. The version is stored as given, without comparing it to the old one, so
// raising it is up to the caller.
void update_session(db::Connection& db, const std::string& ws, const SessionRow& s, bool with_evidence) {
    static const std::string sql = kSessionFields.update_sql("development_sessions", "id = ? AND workspace_id = ?");
    // The values of the SET list are bound first, then the two of the WHERE clause.
    db.exec(sql, kSessionFields.values(s), s.id, ws);
    if (with_evidence) save_evidence(db, s.id, s.evidence);
}

// An id the workspace does not have changes nothing, and the caller is not told.
void delete_session(db::Connection& db, const std::string& ws, const std::string& id) {
    db.exec("DELETE FROM development_sessions WHERE id = ? AND workspace_id = ?", id, ws);
}

std::optional<SessionRow> find_session(db::Connection& db, const std::string& ws, const std::string& id) {
    static const std::string sql =
        "SELECT " + kSessionColumns.list() + " FROM development_sessions WHERE id = ? AND workspace_id = ?";
    std::optional<SessionRow> s;
    {
        // The block ends the cursor's life before load_evidence runs its own query on the same
        // connection.
        auto cur = db.query(sql, id, ws);
        if (cur.next()) s = kSessionColumns.read(cur);
    }
    if (s) s->evidence = load_evidence(db, s->id);
    return s;
}

std::optional<std::string> session_by_local_id(db::Connection& db, const std::string& ws, const std::string& local_id) {
    auto cur = db.query("SELECT id FROM development_sessions WHERE workspace_id = ? AND local_id = ?", ws, local_id);
    if (!cur.next()) return std::nullopt;
    return cur.get<std::string>(0);
}

std::vector<SessionView> list_sessions(db::Connection& db, const std::string& ws) {
    // The prefix "s" is needed because names such as id exist in the joined tables too. A session
    // without a project still appears, with empty client and project fields, thanks to the left
    // joins. With 3 suggestions and 700 decided sessions the list holds 503 rows.
    static const std::string sql = "SELECT " + kSessionColumns.list("s") + ", " + kSessionViewColumns.list() +
                                   " FROM development_sessions s JOIN repositories r ON r.id = s.repository_id "
                                   "LEFT JOIN projects p ON p.id = s.project_id "
                                   "LEFT JOIN clients cl ON cl.id = p.client_id "
                                   // Every suggestion, however many decided sessions are newer; of
                                   // the decided ones only the most recent, as history.
                                   "WHERE s.workspace_id = ? AND (s.status = 'suggested' OR s.id IN ("
                                   "SELECT id FROM development_sessions WHERE workspace_id = ? AND status <> 'suggested' "
                                   "ORDER BY started_at DESC, id LIMIT 500)) "
                                   "ORDER BY s.started_at DESC, s.id";
    std::vector<SessionView> rows;
    {
        // The workspace is bound twice, for the outer query and for the subquery that picks the
        // decided sessions.
        auto cur = db.query(sql, ws, ws);
        rows = db::read_all(cur, [](const db::Cursor& row) {
            SessionView view;
            view.session = kSessionColumns.read(row);
            // The view's columns follow the session's in the SELECT list, so reading starts after
            // them: 20 session columns take indexes 0 to 19, and r.alias is at 20.
            kSessionViewColumns.read_into(row, view, kSessionColumns.count);
            return view;
        });
    }
    // One further query per session, run once the cursor above is gone.
    for (auto& view : rows) view.session.evidence = load_evidence(db, view.session.id);
    return rows;
}

}  // namespace kes::server::store
