#pragma once
// Storage of the workspace's one timer and its finished segments, scoped by workspace id.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/timer.h"
#include "util/time.h"

namespace kes::server::store {

struct TimerRow {
    std::string id;
    std::string project_id;
    std::optional<std::string> task_id;
    std::string description;
    bool billable = true;
    TimerState state = TimerState::Stopped;
    Seconds started_at = 0;
    std::optional<Seconds> segment_started_at;
    std::int64_t accumulated_seconds = 0;
    std::int64_t version = 0;
};

// A finished stretch of a timer's work, between a start or resume and a pause.
struct TimerSegmentRow {
    Seconds started_at = 0;
    Seconds ended_at = 0;
};

// The workspace's timer row, whatever its state.
[[nodiscard]] std::optional<TimerRow> find_timer(db::Connection& db, const std::string& workspace_id);
// Inserts or replaces the workspace's one timer row.
void save_timer(db::Connection& db, const std::string& workspace_id, const TimerRow& timer);
// The finished segments of the timer `timer_id`, oldest first.
[[nodiscard]] std::vector<TimerSegmentRow> timer_segments(db::Connection& db, const std::string& workspace_id,
                                                          const std::string& timer_id);
void add_timer_segment(db::Connection& db, const std::string& workspace_id, const std::string& timer_id,
                       const TimerSegmentRow& segment);
// Forgets the segments of every timer of the workspace (its work has been recorded).
void clear_timer_segments(db::Connection& db, const std::string& workspace_id);

}  // namespace kes::server::store
