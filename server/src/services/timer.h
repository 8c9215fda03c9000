#pragma once
// The workspace's one timer: start, switch, pause, resume, stop and the
// end-time correction. Every change but start must name the version it saw.
// Stopping (or switching away) records the worked time as a time entry.

#include <optional>
#include <string>

#include "domain.h"
#include "db/database.h"
#include "domain/timer.h"

namespace kes::server::timer {

struct Action {
    TimerAction action = TimerAction::Start;
    std::string project_id;
    std::optional<std::string> task_id;
    std::string description;
    bool billable = true;
    std::int64_t version = 0;
};

// Applies the action; returns the timer reply body ({timer, serverTime}).
[[nodiscard]] Outcome<Json> apply(db::Connection& db, const std::string& ws, const Action& action, Seconds now);
struct Correction {
    Seconds ended_at = 0;
    std::int64_t version = 0;
};
// Stops the timer `id` as of `ended_at` (not before its start, not in the future).
[[nodiscard]] Outcome<Json> correct(db::Connection& db, const std::string& ws, const std::string& id,
                                    const Correction& correction, Seconds now);

// The timer record as replies and the snapshot show it, or null.
[[nodiscard]] Json timer_json(db::Connection& db, const std::string& ws);

}  // namespace kes::server::timer
