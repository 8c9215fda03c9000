// The timer's state machine with versions, and its reply shape.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "services/entries.h"
#include "services/timer.h"
#include "storage/entry_store.h"
#include "storage/timer_store.h"
#include "test_server.h"
#include "util/crypto.h"

namespace kes::server::testing {
namespace {

// Gives each test its own server and demo workspace, with a token, two project ids and no timer
// running. Tests go through `act` for timer actions and pass on the version from the latest reply,
// since an outdated one is refused.
class TimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        token = server.demo_token();
        // One snapshot supplies both the project ids and the version of the demo's timer, without
        // which the stop below would be refused.
        auto snap = server.get(snapshot_path(), bearer(token)).body;
        project = snap["projects"][0]["id"];
        other_project = snap["projects"][1]["id"];
        // The demo's own timer is stopped so each test starts from none.
        auto stop = act({{"action", "stop"}, {"version", snap["timer"]["version"]}});
        // A fatal failure in SetUp keeps the test body from running against a timer that is still
        // there.
        ASSERT_EQ(stop.status, 200) << stop.text;
        version = 0;
    }

    Response act(const Json& body) { return server.post("/api/v1/timer", body, bearer(token)); }

    // Checks the reply against the shape the interface validates.
    static void expect_reply_shape(const Json& body) {
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(body.contains("serverTime"));
        EXPECT_TRUE(parse_timestamp(body["serverTime"].get<std::string>()).has_value());
        const auto& t = body["timer"];
        // A null timer is a valid reply; it is what a stop returns.
        if (t.is_null()) return;
        EXPECT_TRUE(is_uuid(t["id"].get<std::string>()));
        EXPECT_TRUE(is_uuid(t["project_id"].get<std::string>()));
        EXPECT_TRUE(t["project_name"].is_string());
        EXPECT_TRUE(t["client_name"].is_string());
        EXPECT_TRUE(t["state"] == "running" || t["state"] == "paused");
        EXPECT_TRUE(t["started_at"].is_string());
        // Null while paused, when no segment is open.
        EXPECT_TRUE(t["segment_started_at"].is_string() || t["segment_started_at"].is_null());
        EXPECT_TRUE(t["accumulated_seconds"].is_number_integer());
        EXPECT_TRUE(t["version"].is_number_integer());
        EXPECT_TRUE(t["description"].is_string());
        EXPECT_TRUE(t["billable"].is_boolean());
    }

    TestServer server;
    std::string token;
    std::string project;
    std::string other_project;
    std::int64_t version = 0;
};

TEST_F(TimerTest, StateMachineWithVersions) {
    auto start = act({{"action", "start"}, {"projectId", project}, {"description", "Focus"}});
    ASSERT_EQ(start.status, 200) << start.text;
    expect_reply_shape(start.body);
    EXPECT_EQ(start.body["timer"]["state"], "running");
    // Each accepted action raises the version by one and a refused one leaves it alone, so the
    // steps below can be written as offsets from this value.
    const std::int64_t v1 = start.body["timer"]["version"];

    struct Step {
        Json body;
        int status;
        const char* state;  // after the step; nullptr for no timer
    };
    // The steps run in order on one timer, and each relies on the state left by the one before.
    // Pause takes v1 to v1 + 1, resume to v1 + 2 and switch to v1 + 3, which is the version the
    // successful stop must send. Inserting an accepted step shifts every offset after it.
    const std::vector<Step> steps = {
        {{{"action", "start"}, {"projectId", project}}, 409, "running"},   // one timer per workspace
        {{{"action", "resume"}, {"version", v1}}, 409, "running"},         // not paused
        {{{"action", "pause"}, {"version", v1 - 1}}, 409, "running"},      // stale version
        {{{"action", "pause"}, {"version", v1}}, 200, "paused"},
        {{{"action", "pause"}, {"version", v1 + 1}}, 409, "paused"},       // already paused
        {{{"action", "resume"}, {"version", v1}}, 409, "paused"},          // stale
        {{{"action", "resume"}, {"version", v1 + 1}}, 200, "running"},
        {{{"action", "switch"}, {"projectId", other_project}, {"version", v1 + 2}}, 200, "running"},
        {{{"action", "stop"}, {"version", v1 + 2}}, 409, "running"},       // stale after switch
        {{{"action", "stop"}, {"version", v1 + 3}}, 200, nullptr},
        {{{"action", "stop"}, {"version", v1 + 4}}, 409, nullptr},         // nothing runs
        {{{"action", "switch"}, {"projectId", project}, {"version", v1 + 4}}, 409, nullptr},
    };
    for (const auto& step : steps) {
        auto r = act(step.body);
        EXPECT_EQ(r.status, step.status) << step.body.dump() << " " << r.text;
        if (r.status == 200) expect_reply_shape(r.body);
        if (r.status == 409) {
            EXPECT_FALSE(r.message().empty());
        }
        // Read back separately from the reply, so that a refused step is also shown to have left
        // the state as it was.
        auto timer = server.get(snapshot_path(), bearer(token)).body["timer"];
        if (step.state == nullptr) {
            EXPECT_TRUE(timer.is_null()) << step.body.dump();
        } else {
            EXPECT_EQ(timer["state"], step.state) << step.body.dump();
        }
    }
    // A new timer continues the version sequence, so old versions never match it.
    auto again = act({{"action", "start"}, {"projectId", project}});
    // v1 + 4 was the highest version sent while no timer ran, so a request that was refused then
    // can't hit the new timer later.
    EXPECT_GT(again.body["timer"]["version"].get<std::int64_t>(), v1 + 4);
}

TEST_F(TimerTest, PausedTimeIsBankedAndStopRecordsAnEntry) {
    auto start = act({{"action", "start"}, {"projectId", project}, {"description", "Banked"}});
    ASSERT_EQ(start.status, 200);
    // Move the segment start back an hour instead of waiting.
    {
        auto db = server.app().pool().acquire();
        // Both columns move together: shifting only the segment would put it before the timer's
        // own start. The block gives up the borrowed connection before the next request goes to
        // the server.
        db->exec("UPDATE timers SET started_at = started_at - 3600, segment_started_at = segment_started_at - 3600");
    }
    auto paused = act({{"action", "pause"}, {"version", start.body["timer"]["version"]}});
    ASSERT_EQ(paused.status, 200);
    const std::int64_t banked = paused.body["timer"]["accumulated_seconds"];
    // 3,600 seconds come from the shift; the upper bound leaves five for the real time between the
    // start and the pause.
    EXPECT_GE(banked, 3600);
    EXPECT_LE(banked, 3605);
    EXPECT_TRUE(paused.body["timer"]["segment_started_at"].is_null());
    auto stopped = act({{"action", "stop"}, {"version", paused.body["timer"]["version"]}});
    ASSERT_EQ(stopped.status, 200);
    EXPECT_TRUE(stopped.body["timer"].is_null());
    // Days since 1970 in UTC. The range reaches from yesterday to past tomorrow, so the entry is
    // listed even if midnight passes during the test.
    const auto days = std::time(nullptr) / 86400;
    const auto path = "/api/v1/snapshot?from=" + format_date(days - 1) + "&to=" + format_date(days + 2);
    bool found = false;
    const auto listed = server.get(path, bearer(token));
    // Reports the path and the raw reply, since an empty list would otherwise only show up as an
    // entry not found.
    if (listed.body["entries"].empty()) {
        ADD_FAILURE() << path << " " << listed.text;
    }
    for (const auto& e : listed.body["entries"]) {
        if (e["description"] == "Banked") {
            found = true;
            // Exact, with no tolerance: the timer was paused when it was stopped, so the time
            // since the pause must add nothing to the banked seconds.
            EXPECT_EQ(e["actual_seconds"], banked);
        }
    }
    EXPECT_TRUE(found);
}

// Driven through the service with chosen clocks, so pauses take no waiting.
TEST_F(TimerTest, PausesStayOutOfTheRecordedTimeAndInventNoOverlap) {
    std::string ws;
    {
        auto db = server.app().pool().acquire();
        // The service functions take the workspace id directly, where the HTTP tests have it
        // implied by their token; it is looked up through a project of that workspace.
        auto cur = db->query("SELECT workspace_id FROM projects WHERE id = ?", project);
        ASSERT_TRUE(cur.next());
        ws = cur.get<std::string>(0);
    }
    struct Step {
        const char* action;  // a timer action, or "correct" to stop at `at` a little later
        Seconds at;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::pair<Seconds, Seconds>> recorded;  // on `project`, relative to the start
    };
    // Times are seconds from the start. In the overnight case the pause lasts from 23:00 to 09:00,
    // and two one-hour entries are expected, not one of twelve hours. In the corrected case the
    // end, 5,000, lies in the pause between 3,600 and 7,200, so the segment resumed at 7,200
    // disappears and the first one stays whole.
    const Case cases[] = {
        {"no pause", {{"start", 0}, {"stop", 3'600}}, {{0, 3'600}}},
        {"paused overnight and resumed", {{"start", 0}, {"pause", 3'600}, {"resume", 39'600}, {"stop", 43'200}},
         {{0, 3'600}, {39'600, 43'200}}},
        {"stopped while paused", {{"start", 0}, {"pause", 3'600}, {"stop", 9'000}}, {{0, 3'600}}},
        {"corrected back into a pause", {{"start", 0}, {"pause", 3'600}, {"resume", 7'200}, {"correct", 5'000}},
         {{0, 3'600}}},
        {"switched after a pause", {{"start", 0}, {"pause", 3'600}, {"resume", 7'200}, {"switch", 8'000}},
         {{0, 3'600}, {7'200, 8'000}}},
    };
    // Each case on its own day, 22:00 UTC, with other work already in the pause's gap.
    Seconds base = *parse_timestamp("2026-02-01T22:00:00Z");
    for (const auto& c : cases) {
        // Entries are read back over two days from `base`, so three days between cases keep one
        // case's entries out of the next one's result.
        base += 3 * 86'400;
        auto db = server.app().pool().acquire();
        entries::NewEntry gap_work;
        gap_work.project_id = other_project;
        // 4,000 to 6,000 lies inside the pause of every case that has one. A single entry recorded
        // across the pause would run over this work and be flagged as overlapping.
        gap_work.started_at = base + 4'000;
        gap_work.ended_at = base + 6'000;
        ASSERT_TRUE(entries::create(*db, ws, gap_work, base));
        std::int64_t v = 0;
        std::string timer_id;
        for (const auto& step : c.steps) {
            // Used by the correction only, which sets an end that is already a minute in the past;
            // the other actions happen at `base + step.at` itself.
            const Seconds now = base + step.at + 60;
            // A correction names its timer by id, while `apply` acts on the workspace's current
            // timer. Both need the version from the latest reply.
            Outcome<Json> reply = std::string(step.action) == "correct"
                                      ? timer::correct(*db, ws, timer_id, {base + step.at, v}, now)
                                      : timer::apply(*db, ws,
                                                     {*parse_word<TimerAction>(step.action),
                                                      step.action == std::string("switch") ? other_project : project,
                                                      std::nullopt, c.name, true, v},
                                                     base + step.at);
            ASSERT_TRUE(reply) << c.name << " " << step.action << ": " << reply.error().message;
            // After a stop there is no timer to read, so the last version and id are kept.
            if (!(*reply)["timer"].is_null()) {
                v = (*reply)["timer"]["version"];
                timer_id = (*reply)["timer"]["id"];
            }
        }
        std::vector<std::pair<Seconds, Seconds>> recorded;
        for (const auto& e : store::entries_for_period(*db, ws, base, base + 2 * 86'400)) {
            EXPECT_FALSE(e.overlap) << c.name << ": nothing here overlaps";
            // Leaves out the work placed in the gap, which belongs to the other project, and makes
            // the times relative to the start, as the cases give them.
            if (e.project_id == project) recorded.emplace_back(e.started_at - base, e.ended_at - base);
        }
        // The comparison then doesn't depend on the order in which the store lists entries.
        std::ranges::sort(recorded);
        EXPECT_EQ(recorded, c.recorded) << c.name;
        // A switch leaves a new timer running; stop it for the next case.
        if (std::string(c.steps.back().action) == "switch") {
            // `v` comes from the switch's reply and so belongs to the new timer, which is stopped
            // at the very moment it began.
            ASSERT_TRUE(timer::apply(*db, ws, {TimerAction::Stop, "", std::nullopt, "", true, v}, base + 8'000));
        }
    }
}

TEST_F(TimerTest, ATimerLeftRunningPastAWeekStopsThroughItsEndTimeCorrection) {
    auto start = act({{"action", "start"}, {"projectId", project}, {"description", "Left running"}});
    {
        auto db = server.app().pool().acquire();
        // 200 hours is more than the 168 of a week, all of it in one open segment.
        db->exec("UPDATE timers SET started_at = started_at - 200 * 3600, segment_started_at = segment_started_at - 200 * 3600");
    }
    const std::string id = start.body["timer"]["id"];
    const std::int64_t v = start.body["timer"]["version"];
    // The version is current, so the 400 is about the length and not a conflict, and the message
    // has to point the user to the correction.
    const auto stop = act({{"action", "stop"}, {"version", v}});
    EXPECT_EQ(stop.status, 400);
    EXPECT_NE(stop.message().find("Correct its end time"), std::string::npos) << stop.text;
    // The start reply was made before the UPDATE and still shows the old time, so the same 200
    // hours are taken off here to get the stored start.
    const auto started = *parse_timestamp(start.body["timer"]["started_at"].get<std::string>()) - 200 * 3600;
    // Eight hours after the start is an acceptable length. The version from the start still
    // matches, as neither the UPDATE nor the refused stop raised it.
    const auto corrected = server.post("/api/v1/timer/" + id + "/correct",
                                       {{"endedAt", format_timestamp(started + 8 * 3600)}, {"version", v}}, bearer(token));
    ASSERT_EQ(corrected.status, 200) << corrected.text;
    EXPECT_TRUE(corrected.body["timer"].is_null());
}

TEST_F(TimerTest, CorrectionStopsAtTheGivenEnd) {
    auto start = act({{"action", "start"}, {"projectId", project}, {"description", "Forgot to stop"}});
    {
        auto db = server.app().pool().acquire();
        db->exec("UPDATE timers SET started_at = started_at - 7200, segment_started_at = segment_started_at - 7200");
    }
    const std::string id = start.body["timer"]["id"];
    const std::int64_t v = start.body["timer"]["version"];
    // The timer now began about 7,200 seconds before this moment. That makes now + 600 an end in
    // the future, now - 9,000 one before the start, and now - 3,600 one in the middle.
    const auto now = static_cast<Seconds>(std::time(nullptr));
    auto future = server.post("/api/v1/timer/" + id + "/correct", {{"endedAt", format_timestamp(now + 600)}, {"version", v}},
                              bearer(token));
    EXPECT_EQ(future.status, 400);
    auto before = server.post("/api/v1/timer/" + id + "/correct",
                              {{"endedAt", format_timestamp(now - 9000)}, {"version", v}}, bearer(token));
    EXPECT_EQ(before.status, 400);
    // End and version would both be accepted here, so the 404 can only come from the unknown id.
    auto wrong_id = server.post("/api/v1/timer/" + new_uuid() + "/correct",
                                {{"endedAt", format_timestamp(now - 3600)}, {"version", v}}, bearer(token));
    EXPECT_EQ(wrong_id.status, 404);
    // Still sends the first version: the three refused corrections must not have changed the
    // timer.
    auto ok = server.post("/api/v1/timer/" + id + "/correct", {{"endedAt", format_timestamp(now - 3600)}, {"version", v}},
                          bearer(token));
    ASSERT_EQ(ok.status, 200) << ok.text;
    EXPECT_TRUE(ok.body["timer"].is_null());
    const auto from = format_date(now / 86400 - 1);
    const auto to = format_date(now / 86400 + 2);
    bool found = false;
    const auto listed = server.get("/api/v1/snapshot?from=" + from + "&to=" + to, bearer(token));
    for (const auto& e : listed.body["entries"]) {
        if (e["description"] == "Forgot to stop") {
            found = true;
            // From about 7,200 to 3,600 seconds ago is one hour. The start was stamped slightly
            // before `now` was read, hence the tolerance of five seconds.
            EXPECT_NEAR(e["actual_seconds"].get<double>(), 3600, 5);
            // The end has no tolerance, because it must be the time sent in the correction and not
            // the time the request arrived.
            EXPECT_EQ(e["ended_at"], format_timestamp(now - 3600));
        }
    }
    EXPECT_TRUE(found) << listed.text;
}

}  // namespace
}  // namespace kes::server::testing
