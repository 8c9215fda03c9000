#include <gtest/gtest.h>

#include <vector>

#include "fixtures.h"
#include "kes/tracking/records.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking {
namespace {

using test::observed_repository;
using test::sample;

class Inference : public ::testing::Test {
protected:
    // Neither repository has a baseline yet, so the first sample of each can never start a
    // session.
    void SetUp() override { tracker.repositories = {observed_repository("a"), observed_repository("b")}; }

    void see(Time t, const Sample& s, const std::string& repository = "a") {
        std::vector<Observation> entries{{repository, s}};
        tracker.observe(entries, t);
    }
    // Both samples go into one observe call, which is what makes the changes simultaneous. Two see
    // calls would be two separate observations.
    void see_both(Time t, const Sample& a, const Sample& b) {
        std::vector<Observation> entries{{"a", a}, {"b", b}};
        tracker.observe(entries, t);
    }
    // Advances the observation time without sampling any repository.
    void see_nothing(Time t) { tracker.observe({}, t); }

    std::vector<std::string> kinds(const Session& session) const {
        std::vector<std::string> out;
        for (const auto& e : session.evidence) out.push_back(e.kind);
        return out;
    }

    Tracker tracker;
};

TEST_F(Inference, WorkedExample) {
    struct Row {
        Time t;
        Sample s;
        std::string state;  // empty: no session yet
        std::uint64_t inferred;
        Time ended;
        Evidence last;
    };
    // c1 has the same fingerprint as f2 but a new head, so it is a commit without a file change.
    // f3 keeps that head and changes only the files.
    const Sample f0 = sample(0), f1 = sample(1), f2 = sample(2), c1 = sample(2, "h1"), f3 = sample(3, "h1");
    std::vector<Row> rows = {
        {0, f0, "", 0, 0, {}},
        {30, f1, "active", 0, 30, {30, "file_activity", "File metadata changed; contents were not read."}},
        {60, f2, "active", 30, 60, {60, "file_activity", "File metadata changed; contents were not read."}},
        {90, c1, "active", 30, 90, {90, "commit_detected", "h1"}},
        {120, f3, "active", 30, 120, {120, "file_activity", "File metadata changed; contents were not read."}},
    };
    // The last activity is at 120. At 390 the session has been quiet for 270 seconds and stays
    // active; at 420 it reaches 300 and pauses.
    for (Time t = 150; t <= 390; t += 30)
        rows.push_back({t, f3, "active", 30, 120, {120, "file_activity", "File metadata changed; contents were not read."}});
    for (Time t = 420; t <= 690; t += 30)
        rows.push_back({t, f3, "paused", 30, 120, {120, "idle", "No recent file activity; idle time excluded."}});
    // Quiet for 600 seconds, the session completes. Its end stays at 120, so neither the pause nor
    // the wait before it is counted.
    rows.push_back({720, f3, "completed", 30, 120, {120, "completed", "Idle threshold reached; idle time excluded."}});
    // A further observation must leave a completed session as it is, without another entry.
    rows.push_back({750, f3, "completed", 30, 120, {120, "completed", "Idle threshold reached; idle time excluded."}});

    for (const auto& row : rows) {
        SCOPED_TRACE(row.t);
        see(row.t, row.s);
        if (row.state.empty()) {
            EXPECT_TRUE(tracker.sessions.empty());
            continue;
        }
        ASSERT_EQ(tracker.sessions.size(), 1u);
        const auto& session = tracker.sessions[0];
        EXPECT_EQ(session.state, row.state);
        EXPECT_EQ(session.started_at, 30u);
        // Inferred time stops at 30: the change at 60 follows a file change at 30, but the one at
        // 120 follows a commit entry and adds nothing.
        EXPECT_EQ(session.inferred_seconds, row.inferred);
        EXPECT_EQ(session.ended_at, row.ended);
        EXPECT_EQ(session.evidence.back(), row.last);
    }
    EXPECT_EQ(kinds(tracker.sessions[0]),
              (std::vector<std::string>{"started", "file_activity", "file_activity", "commit_detected", "file_activity",
                                        "idle", "completed"}));
    EXPECT_EQ(tracker.sessions[0].evidence[0], (Evidence{30, "started", "Metadata activity detected"}));
    EXPECT_EQ(tracker.repositories[0].last_activity, 120u);
}

TEST_F(Inference, ObservationGapAt91SecondsOrClockSetBack) {
    struct Case { Time next; bool gap; };
    // The previous observation is at 100. A distance of 90 seconds (190) is still continuous, 91
    // (191) is a gap, and 99 lies before it, which counts as a gap too.
    for (const Case c : {Case{190, false}, Case{191, true}, Case{99, true}}) {
        SCOPED_TRACE(c.next);
        // Each case needs a fresh tracker, since sessions, baselines and the last observation time
        // would carry over.
        tracker = Tracker{};
        tracker.repositories = {observed_repository("a")};
        see(0, sample(0));
        see(30, sample(1));
        see(100, sample(2));  // within 90 s: continued
        ASSERT_EQ(tracker.sessions[0].state, "active");
        see(c.next, sample(3));
        const auto& first = tracker.sessions[0];
        if (c.gap) {
            EXPECT_EQ(first.state, "completed");
            EXPECT_EQ(first.evidence.back(), (Evidence{100, "completed", "Sleep or observation gap; gap excluded."}));
            EXPECT_EQ(tracker.sessions.size(), 1u);  // the sample only records a baseline
            EXPECT_EQ(tracker.repositories[0].baseline, sample(3));
        } else {
            EXPECT_EQ(first.state, "active");
            EXPECT_EQ(first.ended_at, c.next);
        }
        // The time is stored even when it went backwards, so the next observation is measured from
        // the new clock.
        EXPECT_EQ(tracker.last_observation, c.next);
    }
}

TEST_F(Inference, GapClosesSessionsOfRepositoriesThatAreNotSampled) {
    see(0, sample(0));
    see(30, sample(1));
    // 170 seconds have passed since the observation at 30, well over the 90 allowed.
    see_nothing(200);  // nothing due, yet the gap still ends the session
    EXPECT_EQ(tracker.sessions[0].state, "completed");
    EXPECT_EQ(tracker.sessions[0].evidence.back().detail, "Sleep or observation gap; gap excluded.");
}

TEST_F(Inference, ResetBaselinesMeansNoGapCheckAndBaselinesOnly) {
    see(0, sample(0));
    tracker.reset_baselines();
    // With no last observation, 600 seconds is not a gap, and with no baseline, fingerprint 5 is
    // not a change from 0. Only the next difference, at 630, opens a session.
    see(600, sample(5));
    see(630, sample(6));
    ASSERT_EQ(tracker.sessions.size(), 1u);
    EXPECT_EQ(tracker.sessions[0].started_at, 630u);
}

TEST_F(Inference, TwoRepositoriesChangingTogetherInferNothing) {
    see_both(0, sample(0), sample(10));
    see_both(30, sample(1), sample(11));
    see_both(60, sample(2), sample(12));
    // Within one call, a's change opens a session and b's change closes it and opens its own. The
    // two rounds at 30 and 60 therefore leave four sessions in the order a, b, a, b, with only the
    // last one open.
    ASSERT_EQ(tracker.sessions.size(), 4u);
    const auto& a = tracker.sessions[2];
    const auto& b = tracker.sessions[3];
    EXPECT_EQ(a.repository_id, "a");
    EXPECT_EQ(a.state, "completed");
    EXPECT_EQ(a.evidence.back(), (Evidence{60, "completed", "Repository changed; verify context."}));
    EXPECT_EQ(b.state, "active");
    for (const auto& session : tracker.sessions) {
        EXPECT_EQ(session.inferred_seconds, 0u);
        // Entry 0 is the start, so entry 1 holds the reason why no duration was inferred.
        EXPECT_EQ(session.evidence[1], (Evidence{session.started_at, "simultaneous",
                                                 "Multiple repositories changed; enter duration manually."}));
    }
    // A later lone change may not continue a "simultaneous" session into inferred time.
    see(90, sample(13), "b");
    EXPECT_EQ(tracker.sessions[3].inferred_seconds, 0u);
    EXPECT_EQ(tracker.sessions[3].state, "active");
}

TEST_F(Inference, BranchSwitchEndsTheSessionAndStartsANewOne) {
    see(0, sample(0));
    see(30, sample(1));
    // Branch, head and fingerprint all change in one sample.
    see(60, sample(2, "h9", "feature"));
    ASSERT_EQ(tracker.sessions.size(), 2u);
    // The old session closes at 30, its last activity, not at 60 when the switch was seen.
    EXPECT_EQ(tracker.sessions[0].evidence.back(), (Evidence{30, "completed", "Branch changed; prior session ended."}));
    const auto& fresh = tracker.sessions[1];
    EXPECT_EQ(fresh.branch, "feature");
    // The fingerprint changed as well, yet no file_activity entry appears: files rewritten by a
    // switch are not taken as work.
    EXPECT_EQ(kinds(fresh), (std::vector<std::string>{"started", "branch_changed", "commit_detected"}));
    EXPECT_EQ(fresh.evidence[2].detail, "h9");
    EXPECT_EQ(tracker.repositories[0].branch, "feature");
}

TEST_F(Inference, CommitWithoutFileChangesKeepsTheSessionButBreaksTheChain) {
    see(0, sample(0));
    see(30, sample(1));
    see(60, sample(1, "abc123"));
    const auto& session = tracker.sessions[0];
    EXPECT_EQ(session.evidence.back(), (Evidence{60, "commit_detected", "abc123"}));
    EXPECT_EQ(session.ended_at, 60u);
    // The entry before this change is the commit, so the 30 seconds from 60 to 90 are not
    // inferred. The change at 120 follows a file_activity entry and adds its 30.
    see(90, sample(2, "abc123"));
    EXPECT_EQ(tracker.sessions[0].inferred_seconds, 0u);
    see(120, sample(3, "abc123"));
    EXPECT_EQ(tracker.sessions[0].inferred_seconds, 30u);
}

TEST_F(Inference, ContinuousChangesFrom30To330Infer300Seconds) {
    see(0, sample(0));
    // Using t as the fingerprint makes each sample differ from the last. Eleven changes have ten
    // intervals of 30 seconds between them, giving 300, and eleven entries plus the start make 12.
    for (Time t = 30; t <= 330; t += 30) see(t, sample(t));
    ASSERT_EQ(tracker.sessions.size(), 1u);
    EXPECT_EQ(tracker.sessions[0].inferred_seconds, 300u);
    EXPECT_EQ(tracker.sessions[0].evidence.size(), 12u);
}

TEST_F(Inference, SessionOlderThanADayIsNotContinued) {
    // Large enough that subtracting a day stays above zero: 200,060 - 86,400 = 113,660.
    const Time t0 = 200'000;
    see(t0, sample(0));
    see(t0 + 30, sample(1));
    tracker.sessions[0].started_at = t0 + 60 - 86'400;  // exactly one day at the next change
    see(t0 + 60, sample(2));
    ASSERT_EQ(tracker.sessions.size(), 1u);
    EXPECT_EQ(tracker.sessions[0].inferred_seconds, 30u);

    // An age of 86,401 seconds is over the limit, so the change opens a new session although only
    // 30 seconds have passed since the last activity.
    tracker.sessions[0].started_at = t0 + 90 - 86'401;  // one second more
    see(t0 + 90, sample(3));
    ASSERT_EQ(tracker.sessions.size(), 2u);
    EXPECT_EQ(tracker.sessions[0].evidence.back(),
              (Evidence{t0 + 60, "completed", "Activity gap; no time inferred across gap."}));
    EXPECT_EQ(tracker.sessions[1].started_at, t0 + 90);
    EXPECT_EQ(tracker.sessions[1].inferred_seconds, 0u);
}

TEST_F(Inference, EvidenceAllowanceAndCap) {
    see(0, sample(0));
    see(30, sample(1));
    auto& session = tracker.sessions[0];
    // 490 entries may still be continued; 491 may not.
    while (session.evidence.size() < 490) session.event(30, "note", "filler");
    // Time is inferred only if the last entry allows it, so the filler at the end is replaced by a
    // file change. Otherwise the 30 seconds expected below would not be added.
    session.evidence.back() = Evidence{30, "file_activity", "File metadata changed; contents were not read."};
    see(60, sample(2));
    ASSERT_EQ(tracker.sessions.size(), 1u);
    EXPECT_EQ(tracker.sessions[0].evidence.size(), 491u);
    EXPECT_EQ(tracker.sessions[0].inferred_seconds, 30u);
    // The session now holds 491 entries, so it is closed and the change starts another. Stopping
    // well below the cap of 498 leaves room for the closing entry.
    see(90, sample(3));
    ASSERT_EQ(tracker.sessions.size(), 2u);
    EXPECT_EQ(tracker.sessions[0].evidence.back().detail, "Activity gap; no time inferred across gap.");

    // A session at the cap is still completed, without a further entry.
    auto& capped = tracker.sessions[1];
    while (capped.evidence.size() < 498) capped.event(90, "note", "filler");
    see(120, sample(4));
    EXPECT_EQ(tracker.sessions.size(), 3u);
    EXPECT_EQ(tracker.sessions[1].evidence.size(), 498u);
    EXPECT_EQ(tracker.sessions[1].state, "completed");
}

TEST_F(Inference, PausedSessionResumesOnlyAfterTheMergeGapWasRaised) {
    see(0, sample(0));
    see(30, sample(1));
    // Unchanged samples every 30 seconds avoid an observation gap. At 330 the session has been
    // quiet for 300 seconds and pauses.
    for (Time t = 60; t <= 330; t += 30) see(t, sample(1));
    ASSERT_EQ(tracker.sessions[0].state, "paused");
    tracker.settings.merge_seconds = 600;
    see(360, sample(2));
    ASSERT_EQ(tracker.sessions.size(), 1u);
    EXPECT_EQ(tracker.sessions[0].state, "active");
    // The whole quiet stretch counts, 360 - 30 = 330, because it now lies within the merge limit.
    // Unlike a commit entry, the idle entry does not break the chain.
    EXPECT_EQ(tracker.sessions[0].inferred_seconds, 330u);
}

// A change continues the session when it comes within the merge gap of the
// last activity, exactly at the gap included; one second later it starts a new
// session, though the idle threshold is still far off.
TEST_F(Inference, AChangeContinuesUpToTheMergeGapAndNotASecondLater) {
    struct Case {
        Time gap;
        bool continues;
    };
    for (const Case c : {Case{299, true}, Case{300, true}, Case{301, false}}) {
        SCOPED_TRACE(c.gap);
        tracker = Tracker{};
        tracker.repositories = {observed_repository("a")};
        tracker.settings.merge_seconds = 300;
        tracker.settings.idle_seconds = 900;
        see(0, sample(0));
        see(30, sample(1));
        for (Time t = 60; t < 30 + c.gap; t += 30) see(t, sample(1));
        see(30 + c.gap, sample(2));
        const auto& first = tracker.sessions[0];
        if (c.continues) {
            ASSERT_EQ(tracker.sessions.size(), 1u);
            EXPECT_EQ(first.state, "active");
            EXPECT_EQ(first.inferred_seconds, c.gap);
        } else {
            ASSERT_EQ(tracker.sessions.size(), 2u);
            EXPECT_EQ(first.state, "completed");
            EXPECT_EQ(first.ended_at, 30u);
            EXPECT_EQ(tracker.sessions[1].started_at, 30 + c.gap);
            EXPECT_EQ(tracker.sessions[1].inferred_seconds, 0u);
        }
    }
}

// Without a change a session pauses at the merge gap and completes at the idle
// threshold, each exactly at its threshold and not a second before.
TEST_F(Inference, PauseAndCompletionComeExactlyAtTheirThresholds) {
    struct Case {
        Time quiet;
        const char* state;
    };
    for (const Case c : {Case{299, "active"}, Case{300, "paused"}, Case{899, "paused"}, Case{900, "completed"}}) {
        SCOPED_TRACE(c.quiet);
        tracker = Tracker{};
        tracker.repositories = {observed_repository("a")};
        tracker.settings.merge_seconds = 300;
        tracker.settings.idle_seconds = 900;
        see(0, sample(0));
        see(30, sample(1));
        for (Time t = 60; t < 30 + c.quiet; t += 60) see(t, sample(1));
        see(30 + c.quiet, sample(1));
        EXPECT_EQ(tracker.sessions[0].state, c.state);
    }
}

TEST_F(Inference, FailedSampleRecordsTheMessageAndInterruptsTheSession) {
    see(0, sample(0));
    see(30, sample(1));
    // The second entry names a repository the tracker does not have, and it must be skipped
    // without creating anything.
    std::vector<Observation> failed{{"a", fail("Repository exceeds the 20,000-file observation limit.")},
                                    {"missing", sample(7)}};
    tracker.observe(failed, 60);
    const auto& repository = tracker.repositories[0];
    EXPECT_EQ(repository.error, "Repository exceeds the 20,000-file observation limit.");
    // Dropping the baseline keeps changes made during the failure from being taken as activity at
    // the next good sample.
    EXPECT_FALSE(repository.baseline);
    EXPECT_EQ(tracker.sessions[0].evidence.back(),
              (Evidence{30, "completed", "Observation interrupted; duration needs review."}));

    see(90, sample(5));  // baseline only, error cleared
    EXPECT_FALSE(tracker.repositories[0].error);
    EXPECT_EQ(tracker.sessions.size(), 1u);
    // The fingerprint equals the baseline recorded at 90, so no session starts.
    see(120, sample(5));
    EXPECT_EQ(tracker.sessions.size(), 1u);
}

TEST_F(Inference, ChangeElsewhereCompletesAnotherRepositorysSession) {
    see_both(0, sample(0), sample(10));
    see(30, sample(1), "a");
    see(60, sample(1), "a");
    // Only b is sampled here, yet its change closes a's session at 30, a's last activity.
    see(60 + 30, sample(11), "b");
    ASSERT_EQ(tracker.sessions.size(), 2u);
    EXPECT_EQ(tracker.sessions[0].evidence.back(), (Evidence{30, "completed", "Repository changed; verify context."}));
    EXPECT_EQ(tracker.sessions[1].repository_id, "b");
    EXPECT_EQ(tracker.sessions[1].state, "active");
}

}  // namespace
}  // namespace kes::tracking
