/*
 * Moves a workspace's timer between running, paused and stopped, and turns its worked time into
 * entries. Both `apply` and `correct` load the timer inside a transaction, check it, save the
 * changed row with a higher version and build the reply before committing; a refusal returns
 * before the commit. Pausing stores the segment just finished, so the stored segments and the one
 * still running together describe the work. Entries are made from those segments, while
 * `accumulated_seconds` is only the sum that replies show.
 */
#include "services/timer.h"

#include <algorithm>

#include "services/entries.h"
#include "services/worked_time.h"
#include "services/work.h"
#include "storage/entry_store.h"
#include "storage/timer_store.h"
#include "storage/work_store.h"
#include "util/crypto.h"

namespace kes::server::timer {
namespace {

// A missing row and a stopped one count the same. The stopped row still matters to `apply`, which
// takes the last version from it.
bool active(const std::optional<store::TimerRow>& t) { return t && t->state != TimerState::Stopped; }

// Seconds worked up to `until`.
std::int64_t worked(const store::TimerRow& t, Seconds until) {
    // With 600 seconds accumulated and a segment running since 1000, the total at 1300 is 900. The
    // clamp keeps an `until` before the segment's start from reducing what was already counted.
    std::int64_t total = t.accumulated_seconds;
    if (t.state == TimerState::Running && t.segment_started_at) total += std::max<Seconds>(0, until - *t.segment_started_at);
    return total;
}

// The intervals the timer really covered up to `until`, paused gaps left out.
std::vector<WorkedInterval> covered_intervals(db::Connection& db, const std::string& ws, const store::TimerRow& t,
                                              Seconds until) {
    std::vector<WorkedInterval> finished;
    for (const auto& s : store::timer_segments(db, ws, t.id)) finished.push_back({s.started_at, s.ended_at});
    // A paused timer's last segment is already among the stored ones, so an open start is passed
    // on only while the timer runs.
    const auto running_since = t.state == TimerState::Running ? t.segment_started_at : std::nullopt;
    return worked_intervals(finished, running_since, until);
}

// Records the timer's work up to `until` as one entry per worked interval, so a
// pause never moves work into its gap or onto another day.
Outcome<void> record_entries(db::Connection& db, const std::string& ws, const store::TimerRow& t, Seconds until,
                             Seconds now) {
    for (const auto& interval : covered_intervals(db, ws, t, until)) {
        // The limit holds for each interval and not for their sum: two separate intervals of 100
        // hours pass, while a single one of 200 hours is refused.
        if (interval.end - interval.start > entries::kMaxEntrySeconds) {
            return invalid("This timer ran longer than 168 hours, the most one entry can hold. Correct its end time "
                           "to when the work stopped.");
        }
        entries::NewEntry e;
        e.project_id = t.project_id;
        e.task_id = t.task_id;
        e.description = t.description;
        e.started_at = interval.start;
        e.ended_at = interval.end;
        e.billable = t.billable;
        // Timer time is kept; what it really overlaps is flagged for review.
        e.acknowledge_overlap = true;
        auto id = entries::create(db, ws, e, now, false);
        // Entries made earlier in this loop belong to the caller's transaction, and the caller
        // returns this error without committing.
        if (!id) return std::unexpected(id.error());
    }
    // Cleared only once every interval has its entry, since the segments are the source the
    // entries are made from.
    store::clear_timer_segments(db, ws);
    return {};
}

// Ends the timer at `until`: its work becomes entries and the timer is stopped
// (saved by the caller with its new version).
Outcome<void> stop_at(db::Connection& db, const std::string& ws, store::TimerRow& t, Seconds until, Seconds now) {
    // Must come before the resets below: the intervals are worked out from the state and segment
    // start that those lines wipe.
    if (auto ok = record_entries(db, ws, t, until, now); !ok) return ok;
    t.accumulated_seconds = 0;
    t.segment_started_at.reset();
    t.state = TimerState::Stopped;
    return {};
}

// Reads the timer back from the store, so call it after `save_timer`. Once the timer is stopped,
// the reply's `timer` is null.
Json reply(db::Connection& db, const std::string& ws, Seconds now) {
    return Json{{"timer", timer_json(db, ws)}, {"serverTime", format_timestamp(now)}};
}

const char* kStale = "The timer changed on another device. Refresh to see its current state.";

}  // namespace

Json timer_json(db::Connection& db, const std::string& ws) {
    const auto t = store::find_timer(db, ws);
    if (!active(t)) return nullptr;
    const auto project = store::find_project(db, ws, t->project_id);
    std::string client_name;
    if (project) {
        if (const auto client = store::find_client(db, ws, project->client_id)) client_name = client->name;
    }
    return Json{{"id", t->id},
                {"project_id", t->project_id},
                {"task_id", t->task_id ? Json(*t->task_id) : Json()},
                {"project_name", project ? project->name : ""},
                {"client_name", client_name},
                {"state", t->state},
                {"started_at", format_timestamp(t->started_at)},
                {"segment_started_at", t->segment_started_at ? Json(format_timestamp(*t->segment_started_at)) : Json()},
                {"accumulated_seconds", t->accumulated_seconds},
                {"version", t->version},
                {"description", t->description},
                {"billable", t->billable}};
}

Outcome<Json> apply(db::Connection& db, const std::string& ws, const Action& a, Seconds now) {
    db::Transaction tx(db);
    auto current = store::find_timer(db, ws);
    // Taken from a stopped timer too, so that starting after a stop continues the numbering.
    const std::int64_t last_version = current ? current->version : 0;
    if (a.action == TimerAction::Start || a.action == TimerAction::Switch) {
        // The target project is checked before the timer's own state, so a bad project is reported
        // first and no work has been recorded yet.
        auto project = work::project_for_new_work(db, ws, a.project_id, a.task_id);
        if (!project) return std::unexpected(project.error());
        if (project->status != ProjectStatus::Active) return conflict("This project is not active. Choose an active project.");
        if (a.action == TimerAction::Start && active(current)) {
            return conflict("A timer is already running. Switch or stop it first.");
        }
        if (a.action == TimerAction::Switch) {
            if (!active(current)) return conflict("No timer is running. Start one instead.");
            if (current->version != a.version) return api_error(409, "VERSION_CONFLICT", kStale);
            // The old timer's work is recorded under its own project, read from `current`, before
            // the new row is saved.
            if (auto ok = record_entries(db, ws, *current, now, now); !ok) return std::unexpected(ok.error());
        }
        store::TimerRow t;
        t.id = new_uuid();
        t.project_id = a.project_id;
        t.task_id = a.task_id;
        t.description = a.description;
        t.billable = a.billable;
        t.state = TimerState::Running;
        t.started_at = now;
        t.segment_started_at = now;
        // Versions keep rising across timers so a stale client never matches a new timer.
        t.version = last_version + 1;
        store::save_timer(db, ws, t);
    } else {
        if (!active(current)) return conflict("No timer is running.");
        if (current->version != a.version) return api_error(409, "VERSION_CONFLICT", kStale);
        auto t = *current;
        if (a.action == TimerAction::Pause) {
            if (t.state == TimerState::Paused) return conflict("The timer is already paused.");
            // Summed before the segment start and state are reset below, because `worked` reads
            // both.
            t.accumulated_seconds = worked(t, now);
            // A pause in the same second as the start has no length, so no segment is stored for
            // it.
            if (t.segment_started_at && now > *t.segment_started_at) {
                store::add_timer_segment(db, ws, t.id, {*t.segment_started_at, now});
            }
            t.segment_started_at.reset();
            t.state = TimerState::Paused;
        } else if (a.action == TimerAction::Resume) {
            if (t.state == TimerState::Running) return conflict("The timer is already running.");
            // Only the segment start moves; the accumulated seconds stay, so the paused gap is
            // never counted as work.
            t.segment_started_at = now;
            t.state = TimerState::Running;
        } else {  // stop
            if (auto ok = stop_at(db, ws, t, now, now); !ok) return std::unexpected(ok.error());
        }
        t.version += 1;
        store::save_timer(db, ws, t);
    }
    auto body = reply(db, ws, now);
    tx.commit();
    return body;
}

Outcome<Json> correct(db::Connection& db, const std::string& ws, const std::string& id, const Correction& correction,
                      Seconds now) {
    const auto [ended_at, version] = correction;
    db::Transaction tx(db);
    auto current = store::find_timer(db, ws);
    // The id is compared as well, so a correction meant for an earlier timer cannot end the one
    // running now.
    if (!active(current) || current->id != id) return not_found("This timer is no longer running.");
    if (current->version != version) return api_error(409, "VERSION_CONFLICT", kStale);
    // An end equal to the start passes this check; only an earlier one is refused.
    if (ended_at < current->started_at) return invalid("The end time must be after the timer started.");
    if (ended_at > now) return invalid("The end time cannot be in the future.");
    auto t = *current;
    // The work ends at the corrected time, while `now` is passed on separately as the time of
    // recording.
    if (auto ok = stop_at(db, ws, t, ended_at, now); !ok) return std::unexpected(ok.error());
    t.version += 1;
    store::save_timer(db, ws, t);
    auto body = reply(db, ws, now);
    tx.commit();
    return body;
}

}  // namespace kes::server::timer
