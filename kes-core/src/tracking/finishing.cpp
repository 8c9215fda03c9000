// Evidence recording, finishing, baseline resets and threshold checks: the
// small operations inference and the shell's commands share.
#include "kes/tracking/records.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking {

// A paused session still counts as open, so finish completes it as well.
bool Session::is_open() const noexcept { return state == tracking::state::active || state == tracking::state::paused; }

void Session::event(Time at, std::string_view kind, std::string_view detail) {
    // Once the cap is reached, further evidence is dropped silently and the earliest entries are
    // kept.
    if (evidence.size() >= limit::evidence_cap) return;
    evidence.push_back(Evidence{at, std::string(kind), std::string(detail)});
}

// Completes every open session of the repository; sessions already closed keep their state and
// evidence.
void Tracker::finish(std::string_view repository_id, std::string_view reason) {
    for (auto& session : sessions) {
        if (!session.is_open() || session.repository_id != repository_id) continue;
        session.state = state::completed;
        // Stamped with the session's own end time, not the moment of this call. With full evidence
        // the state still changes, but no entry is added.
        session.event(session.ended_at, kind::completed, reason);
    }
}

void Tracker::reset_baselines() noexcept {
    for (auto& repository : repositories) repository.baseline.reset();
    last_observation.reset();
}

Result<void> Settings::validate() const {
    // The merge limit depends on the idle value: with idle at 60, a merge of 60 passes and 61
    // fails.
    bool valid = idle_seconds >= 60 && idle_seconds <= 7200 && merge_seconds >= 30 &&
                 merge_seconds <= idle_seconds && minimum_seconds <= 3600;
    if (!valid) return fail("Use idle 1\u2013120 minutes, merge 30 seconds\u2013idle, minimum 0\u201360 minutes.");
    return {};
}

// The pointer refers to the element inside repositories, so adding or removing entries can
// invalidate it. An unknown id gives null.
Repository* Tracker::find_repository(std::string_view id) noexcept {
    for (auto& repository : repositories)
        if (repository.id == id) return &repository;
    return nullptr;
}

const Repository* Tracker::find_repository(std::string_view id) const noexcept {
    for (const auto& repository : repositories)
        if (repository.id == id) return &repository;
    return nullptr;
}

}  // namespace kes::tracking
