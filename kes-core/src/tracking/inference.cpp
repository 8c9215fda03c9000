// Session inference: turns consecutive samples into sessions and evidence.
// Pure apart from drawing identifiers for new sessions.
#include <limits>
#include <unordered_map>

#include "kes/tracking/primitives.h"
#include "kes/tracking/records.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking {
namespace {

// The open sessions of one observation, in stored order. At most one session is
// open once inference has run, so keeping their positions spares a pass over
// every stored session for each repository. A session closed meanwhile is
// skipped; one created meanwhile is added.
class OpenSessions {
public:
    // Records indices, not pointers, because a later append may reallocate the vector and would
    // leave pointers dangling. An index stays right as long as nothing is erased or reordered
    // during the observation.
    explicit OpenSessions(std::vector<Session>& sessions) : sessions_(sessions) {
        for (std::size_t i = 0; i < sessions.size(); ++i)
            if (sessions[i].is_open()) positions_.push_back(i);
    }

    // Same effect as `Tracker::finish`, restricted to the sessions that can be open.
    void finish(std::string_view repository_id, std::string_view reason) {
        for (std::size_t i : positions_) {
            // The completed entry is dated with ended_at, the last activity, and not with the
            // moment the end was noticed. Closing a session therefore never lengthens it.
            auto& session = sessions_[i];
            if (!session.is_open() || session.repository_id != repository_id) continue;
            session.state = state::completed;
            session.event(session.ended_at, kind::completed, reason);
        }
    }

    void finish_all_except(std::string_view repository_id, std::string_view reason) {
        for (std::size_t i : positions_) {
            auto& session = sessions_[i];
            if (!session.is_open() || session.repository_id == repository_id) continue;
            session.state = state::completed;
            session.event(session.ended_at, kind::completed, reason);
        }
    }

    // The pointer leads into the sessions vector, so it must not be used after append, which may
    // move the elements.
    [[nodiscard]] Session* first(std::string_view repository_id) {
        for (std::size_t i : positions_) {
            auto& session = sessions_[i];
            if (session.is_open() && session.repository_id == repository_id) return &session;
        }
        return nullptr;
    }

    Session& append(Session session) {
        sessions_.push_back(std::move(session));
        positions_.push_back(sessions_.size() - 1);
        return sessions_.back();
    }

private:
    std::vector<Session>& sessions_;
    std::vector<std::size_t> positions_;
};

// The subtraction cannot wrap, since b is at most the maximum. With b = 5, any a above maximum - 5
// gives the maximum instead of a small wrapped total.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

// Whether this observation's interval counts: both it and the session's previous
// activity must be file changes, so the interval was spent editing.
bool continues_file_activity(const Session& session) {
    // Only the newest file change decides. With a file change at 100 and a commit alone at 160,
    // ended_at is 160, so a file change at 200 finds 100 != 160 and its interval is not counted.
    for (auto it = session.evidence.rbegin(); it != session.evidence.rend(); ++it) {
        if (it->kind == kind::file_activity) return it->at == session.ended_at;
    }
    return false;
}

// A single such entry bars the session from gaining inferred time for the rest of its life, since
// observe asks this before each addition.
bool has_simultaneous(const Session& session) {
    for (const auto& evidence : session.evidence)
        if (evidence.kind == kind::simultaneous) return true;
    return false;
}

// observe calls this only after continues_file_activity has found an entry. The fallback of 0
// would otherwise make the whole of t count as elapsed.
Time last_file_activity(const Session& session) {
    for (auto it = session.evidence.rbegin(); it != session.evidence.rend(); ++it)
        if (it->kind == kind::file_activity) return it->at;
    return 0;
}

}  // namespace

void Tracker::observe(std::span<const Observation> samples, Time t) {
    OpenSessions open(sessions);

    // A sleep, a stopped program or a clock change: the time in between is unknown.
    if (last_observation &&
        (t < *last_observation || elapsed(*last_observation, t) > limit::observation_gap_seconds)) {
        // Besides closing sessions, every baseline is dropped. This round's samples then only set
        // new baselines, and changes made during the gap are credited to nobody.
        for (const auto& repository : repositories) open.finish(repository.id, reason::observation_gap);
        for (auto& repository : repositories) repository.baseline.reset();
    }
    // Must come after the gap test, which needs the previous time. After a clock change this also
    // accepts the new, possibly earlier, time as the reference.
    last_observation = t;

    // The keys are views into the repositories' own ids and the values point at the elements, so
    // repositories must not grow or shrink while this map or targets is in use.
    std::unordered_map<std::string_view, Repository*> by_id;
    by_id.reserve(repositories.size());
    for (auto& repository : repositories) by_id.emplace(repository.id, &repository);
    std::vector<Repository*> targets;
    targets.reserve(samples.size());
    for (const auto& entry : samples) {
        auto found = by_id.find(entry.repository_id);
        targets.push_back(found == by_id.end() ? nullptr : found->second);
    }

    // Counted before any baseline is replaced.
    std::size_t changed = 0;
    // The total has to be known before the first sample is handled, because it decides for every
    // one of them whether time may be counted. Failed samples and repositories without a baseline
    // do not add to it.
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const auto* repository = targets[k];
        if (repository && samples[k].sample && repository->baseline && *repository->baseline != *samples[k].sample)
            ++changed;
    }

    for (std::size_t k = 0; k < samples.size(); ++k) {
        Repository* repository = targets[k];
        if (!repository) continue;
        const auto& result = samples[k].sample;
        if (!result) {
            // A failure ends the session and drops the baseline, so the next good sample is only a
            // new starting point and not compared with a state from before the failure.
            open.finish(repository->id, reason::sample_failed);
            repository->error = result.error();
            repository->baseline.reset();
            continue;
        }

        const Sample& sample = *result;
        repository->error.reset();
        std::optional<Sample> before = std::move(repository->baseline);
        repository->baseline = sample;
        repository->branch = sample.branch;
        if (!before) continue;

        const bool branch_changed = before->branch != sample.branch;
        const bool head_changed = before->head != sample.head;
        const bool files_changed = before->fingerprint != sample.fingerprint;

        if (!branch_changed && !head_changed && !files_changed) {
            Session* session = open.first(repository->id);
            if (!session) continue;
            Time idle = elapsed(session->ended_at, t);
            // The longer limit is tested first. With merge_seconds 300 and idle_seconds 900, a
            // quiet session is paused at 400 and completed at 900. The test for paused keeps later
            // quiet rounds from adding the idle entry again.
            if (idle >= settings.idle_seconds) {
                open.finish(repository->id, reason::idle);
            } else if (idle >= settings.merge_seconds && session->state != state::paused) {
                session->state = state::paused;
                session->event(session->ended_at, kind::idle, detail::idle);
            }
            continue;
        }

        // Closing the repository's own session here makes the lookup below come back empty, so
        // work on the new branch gets a session of its own.
        if (branch_changed) open.finish(repository->id, reason::branch_changed);
        open.finish_all_except(repository->id, reason::other_repository);

        Session* session = open.first(repository->id);
        if (session) {
            // The merge limit is inclusive: with 300, a gap of 300 continues the session and 301
            // starts another. The other two conditions bound how long a session lasts and how much
            // evidence it gathers.
            bool continues = elapsed(session->ended_at, t) <= settings.merge_seconds &&
                             elapsed(session->started_at, t) <= limit::longest_session_seconds &&
                             session->evidence.size() <= limit::evidence_to_continue;
            if (!continues) {
                open.finish(repository->id, reason::activity_gap);
                session = nullptr;
            }
        }
        if (!session) {
            Session fresh;
            fresh.id = new_id();
            fresh.repository_id = repository->id;
            fresh.branch = sample.branch;
            fresh.started_at = t;
            fresh.ended_at = t;
            fresh.state = state::active;
            fresh.event(t, kind::started, detail::started);
            session = &open.append(std::move(fresh));
        }

        // Must run before ended_at is overwritten and the new entry is added, as both are compared
        // with the previous activity. File changes at 100 and 160 add 60; the first change in a
        // session adds nothing.
        if (files_changed && !branch_changed && changed <= 1 && !has_simultaneous(*session) &&
            continues_file_activity(*session)) {
            session->inferred_seconds =
                saturating_add(session->inferred_seconds, elapsed(last_file_activity(*session), t));
        }

        session->ended_at = t;
        session->state = state::active;
        // If A and B change in the same round, both end with zero seconds. A, sampled first, is
        // then completed when B's turn closes other repositories, so only B stays open.
        if (changed > 1) {
            session->inferred_seconds = 0;
            session->event(t, kind::simultaneous, detail::simultaneous);
        }
        if (branch_changed) session->event(t, kind::branch_changed, detail::branch_changed);
        if (head_changed) session->event(t, kind::commit_detected, sample.head);
        // Files that differ together with the branch are put down to the switch. Without an entry
        // here, the next file change cannot count the interval since the switch.
        if (files_changed && !branch_changed) session->event(t, kind::file_activity, detail::file_activity);
        repository->last_activity = t;
    }
}

}  // namespace kes::tracking
