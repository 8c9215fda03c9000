// The tool's pure rules: the timer's elapsed time from the server's figures,
// and the project table.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "calendar.h"
#include "project_list.h"
#include "timer_view.h"

namespace kes::cli {
namespace {

using nlohmann::json;

// Builds a full timer reply in which only the members that affect elapsed time vary. The segment
// is a json value rather than a string so that a paused timer can pass null.
json timer_reply(std::string state, long long accumulated, json segment, std::string server_time) {
    return {{"serverTime", server_time},
            {"timer",
             {{"id", "t"}, {"project_id", "p"}, {"project_name", "Website"}, {"client_name", "Acme"},
              {"state", state}, {"started_at", "2026-09-01T08:00:00Z"}, {"segment_started_at", segment},
              {"accumulated_seconds", accumulated}, {"version", 7}, {"description", ""}, {"billable", true}}}};
}

// Each case fixes both server times, so the results do not depend on when or where the test runs.
TEST(TimerView, ElapsedTimeComesFromTheServersClockAndFigures) {
    struct Case {
        json reply;
        long long elapsed;
    };
    for (const auto& [reply, elapsed] : {
             // First 1:02:03 with nothing accumulated, 3600 + 120 + 3 = 3723; then 600 earlier
             // seconds plus 30. In the third, 10:00+02:00 is 08:00 UTC, and the quarter second is
             // dropped to leave 5.
             Case{timer_reply("running", 0, "2026-09-01T08:00:00Z", "2026-09-01T09:02:03Z"), 3723},
             Case{timer_reply("running", 600, "2026-09-01T08:00:00Z", "2026-09-01T08:00:30Z"), 630},
             Case{timer_reply("running", 0, "2026-09-01T10:00:00+02:00", "2026-09-01T08:00:05.250Z"), 5},
             // A server clock behind the segment start never counts backwards.
             Case{timer_reply("running", 42, "2026-09-01T08:00:10Z", "2026-09-01T08:00:00Z"), 42},
             Case{timer_reply("paused", 900, nullptr, "2026-09-02T00:00:00Z"), 900},
         }) {
        auto timer = read_timer(reply);
        // Two checks in one: the reply was readable, and it held a timer. The lines below
        // dereference both.
        ASSERT_TRUE(timer && *timer) << reply.dump();
        EXPECT_EQ((*timer)->elapsed_seconds, elapsed) << reply.dump();
        EXPECT_EQ((*timer)->version, 7);
    }
    // The empty description leaves no quoted part at the end of the line.
    EXPECT_EQ(describe_timer(*read_timer(timer_reply("paused", 3723, nullptr, "2026-09-02T00:00:00Z"))),
              "Paused   1:02:03  Website (Acme)");
    EXPECT_EQ(describe_timer(*read_timer(json{{"timer", nullptr}, {"serverTime", "2026-09-01T00:00:00Z"}})),
              "Idle: no timer is running.");
}

// In order: a reply that is no object, a timer that is a number, an unknown state, a segment start
// that is no date, and one without a time zone, which could not be placed against serverTime.
TEST(TimerView, RepliesOfAnotherShapeAreRefused) {
    for (const json& reply : {json::array(), json{{"timer", 5}},
                              timer_reply("stopped", 0, nullptr, "2026-09-01T00:00:00Z"),
                              timer_reply("running", 0, "yesterday", "2026-09-01T00:00:00Z"),
                              timer_reply("running", 0, "2026-09-01T00:00:00", "2026-09-01T00:00:00Z")}) {
        EXPECT_FALSE(read_timer(reply)) << reply.dump();
    }
}

// In UTF-8 "Zürich AG" has 9 characters but 10 bytes, and "Café" 4 but 5. Padding by bytes would
// shift the columns after them by one. The archived project p2 must not appear.
TEST(ProjectList, TableAlignsByCharactersAndListsOnlyActiveProjects) {
    const json snapshot = {{"projects",
                            {{{"id", "p1"}, {"client_name", "Zürich AG"}, {"name", "Café"}, {"status", "active"}, {"model", "hourly"}},
                             {{"id", "p2"}, {"client_name", "Acme"}, {"name", "Old"}, {"status", "archived"}, {"model", "fixed"}},
                             {{"id", "p3"}, {"client_name", "Acme"}, {"name", "Support"}, {"status", "active"}, {"model", "support"}}}}};
    auto rows = active_projects(snapshot);
    ASSERT_TRUE(rows);
    EXPECT_EQ(project_table(*rows),
              "ID  CLIENT     NAME     MODEL\n"
              "p1  Zürich AG  Café     hourly\n"
              "p3  Acme       Support  support\n");
    EXPECT_EQ(project_table({}), "No active projects.\n");
    // A project list of the wrong type is an error, not an empty table.
    EXPECT_FALSE(active_projects(json{{"projects", "none"}}));
}

}  // namespace
}  // namespace kes::cli
