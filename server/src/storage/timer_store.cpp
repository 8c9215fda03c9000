/*
 * Keeps one timer row per workspace and, in a separate table, the finished segments that belong to
 * timers by id. Saving a timer does not touch the segments; they are added one at a time and
 * cleared for the whole workspace at once.
 */
#include "storage/timer_store.h"

#include "db/columns.h"

namespace kes::server::store {
namespace {

// Used for both writing and reading, so a member added here is saved and loaded alike.
constexpr db::Columns kTimerColumns{
    db::column("id", &TimerRow::id),
    db::column("project_id", &TimerRow::project_id),
    db::column("task_id", &TimerRow::task_id),
    db::column("description", &TimerRow::description),
    db::column("billable", &TimerRow::billable),
    db::column("state", &TimerRow::state),
    db::column("started_at", &TimerRow::started_at),
    db::column("segment_started_at", &TimerRow::segment_started_at),
    db::column("accumulated_seconds", &TimerRow::accumulated_seconds),
    db::column("version", &TimerRow::version),
};

}  // namespace

std::optional<TimerRow> find_timer(db::Connection& db, const std::string& workspace_id) {
    static const std::string sql = "SELECT " + kTimerColumns.list() + " FROM timers WHERE workspace_id = ?";
    auto cur = db.query(sql, workspace_id);
    if (!cur.next()) return std::nullopt;
    return kTimerColumns.read(cur);
}

// Deleting first keeps the workspace at one row even when the new timer has another id, and makes
// the first save work like the later ones.
void save_timer(db::Connection& db, const std::string& workspace_id, const TimerRow& t) {
    static const std::string insert = kTimerColumns.insert_sql("timers", "workspace_id");
    db.exec("DELETE FROM timers WHERE workspace_id = ?", workspace_id);
    db.exec(insert, workspace_id, kTimerColumns.values(t));
}

std::vector<TimerSegmentRow> timer_segments(db::Connection& db, const std::string& workspace_id,
                                            const std::string& timer_id) {
    auto cur = db.query(
        "SELECT started_at, ended_at FROM timer_segments WHERE workspace_id = ? AND timer_id = ? ORDER BY started_at",
        workspace_id, timer_id);
    // The indexes follow the SELECT list: 0 is the start, 1 the end.
    return db::read_all(cur, [](const db::Cursor& row) {
        return TimerSegmentRow{row.get<Seconds>(0), row.get<Seconds>(1)};
    });
}

void add_timer_segment(db::Connection& db, const std::string& workspace_id, const std::string& timer_id,
                       const TimerSegmentRow& segment) {
    db.exec("INSERT INTO timer_segments (workspace_id, timer_id, started_at, ended_at) VALUES (?, ?, ?, ?)",
            workspace_id, timer_id, segment.started_at, segment.ended_at);
}

// Takes no timer id, so segments left by earlier timers go as well.
void clear_timer_segments(db::Connection& db, const std::string& workspace_id) {
    db.exec("DELETE FROM timer_segments WHERE workspace_id = ?", workspace_id);
}

}  // namespace kes::server::store
