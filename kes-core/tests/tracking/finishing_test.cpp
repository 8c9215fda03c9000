/*
 * Checks how settings are range-checked, how finish closes the open sessions of one repository,
 * how evidence stops growing at its cap, and what a baseline reset clears. Each test fills a
 * Tracker or Session directly from the fixtures, calls the method and reads the plain fields back.
 * No sampling or Git repository is involved, and the tests share no state.
 */
#include <gtest/gtest.h>

#include "fixtures.h"
#include "kes/tracking/records.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking {
namespace {

TEST(SettingsValidate, AcceptsTheRangesAndRefusesEachBoundWithOneMessage) {
    struct Case { Settings settings; bool valid; };
    // Values are idle, merge and minimum seconds. The first two rows sit on the lower and upper
    // limits, and each refused row breaks exactly one rule: {600, 601, 0} has merge one second
    // above idle.
    const Case cases[] = {
        {{60, 30, 0}, true},
        {{7200, 7200, 3600}, true},
        {{600, 300, 300}, true},
        {{59, 30, 0}, false},
        {{7201, 300, 0}, false},
        {{600, 29, 0}, false},
        {{600, 601, 0}, false},
        {{600, 300, 3601}, false},
    };
    for (const auto& c : cases) {
        auto result = c.settings.validate();
        EXPECT_EQ(result.has_value(), c.valid) << c.settings.idle_seconds << "/" << c.settings.merge_seconds << "/"
                                               << c.settings.minimum_seconds;
        if (!c.valid) {
            EXPECT_EQ(result.error(), "Use idle 1\u2013120 minutes, merge 30 seconds\u2013idle, minimum 0\u201360 minutes.");
        }
    }
}

TEST(Finish, CompletesOpenSessionsOfOneRepositoryAtTheirEnd) {
    Tracker tracker;
    tracker.repositories = {test::observed_repository("a"), test::observed_repository("b")};
    tracker.sessions = {test::session("s1", "a", state::paused, 100, 160), test::session("s2", "b", state::active, 100, 190),
                        test::session("s3", "a", "reviewing", 10, 20)};
    tracker.finish("a", reason::finished_for_review);

    const auto& paused = tracker.sessions[0];
    EXPECT_EQ(paused.state, "completed");
    EXPECT_EQ(paused.ended_at, 160u);
    // The closing entry carries the session's own end, 160, so finishing adds no time after it.
    EXPECT_EQ(paused.evidence.back(), (Evidence{160, "completed", "Finished for review"}));
    EXPECT_EQ(tracker.sessions[1].state, "active");  // other repository untouched
    EXPECT_EQ(tracker.sessions[2].state, "reviewing");  // unknown state counts as closed
    EXPECT_EQ(tracker.sessions[2].evidence.size(), 1u);

    // Finishing twice must not add a second closing entry, and an unknown id must change nothing,
    // so the whole tracker is compared.
    const auto before = tracker;
    tracker.finish("a", reason::finished_for_review);
    tracker.finish("no-such-repository", reason::finished_for_review);
    EXPECT_EQ(tracker, before);
}

TEST(SessionEvent, StopsAtTheCapButFinishStillCompletes) {
    // The fixture already records one entry, so the loop adds 496 and the event at 2 becomes entry
    // 498, the last one accepted. The event at 3 is dropped.
    Session session = test::session("s", "a", state::active, 0, 5);
    while (session.evidence.size() < 497) session.event(1, kind::file_activity, detail::file_activity);
    session.event(2, kind::file_activity, detail::file_activity);
    EXPECT_EQ(session.evidence.size(), 498u);
    session.event(3, kind::file_activity, detail::file_activity);
    EXPECT_EQ(session.evidence.size(), 498u);
    EXPECT_EQ(session.evidence.back().at, 2u);

    Tracker tracker;
    tracker.sessions = {session};
    tracker.finish("a", reason::signed_out);
    EXPECT_EQ(tracker.sessions[0].state, "completed");
    EXPECT_EQ(tracker.sessions[0].evidence.size(), 498u);
}

TEST(ResetBaselines, ForgetsBaselinesAndTheLastObservation) {
    Tracker tracker;
    tracker.repositories = {test::observed_repository("a", "w1"), test::observed_repository("b", "w2")};
    for (auto& repository : tracker.repositories) repository.baseline = test::sample(1);
    // If this time were kept, the next observation after a long pause would count as a gap.
    tracker.last_observation = 100;
    tracker.reset_baselines();
    EXPECT_FALSE(tracker.last_observation);
    for (const auto& repository : tracker.repositories) EXPECT_FALSE(repository.baseline);
}

}  // namespace
}  // namespace kes::tracking
