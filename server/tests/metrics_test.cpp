// Period metrics split at local midnights, across daylight-saving changes.

#include <gtest/gtest.h>

#include "services/metrics.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

// Checks how timestamps are parsed and how work is divided among local days, first on the
// functions themselves and then through the snapshot endpoint. Dates become day numbers and
// timestamps become UTC seconds; period_totals then cuts each interval at the zone's midnights and
// adds up billable and non-billable time per day. Periods include their first day and exclude
// their last. The chosen dates sit on clock changes, where a day of fixed 24 hours would give
// wrong sums.
std::int64_t day(const char* date) { return *parse_date(date); }
// Dereferences the result unchecked, so it is only for literals known to parse.
Seconds at(const char* timestamp) { return *parse_timestamp(timestamp); }

TEST(Metrics, TimestampsNeedAZoneAndDatesMustExist) {
    struct Case {
        const char* text;
        std::optional<Seconds> expected;
    };
    const Case cases[] = {
        {"2026-03-08T12:00:00Z", 1772971200},
        {"2026-03-08T12:00:00.999Z", 1772971200},
        {"2026-03-08T13:00:00+01:00", 1772971200},
        {"2026-03-08T07:00-0500", 1772971200},
        {"2026-03-08T12:00:00", std::nullopt},
        {"2026-02-30T12:00:00Z", std::nullopt},
        {"2026-03-08 12:00:00Z", std::nullopt},
        {"2026-03-08T24:00:00Z", std::nullopt},
        {"", std::nullopt},
        // Only moments whose UTC text keeps a four-digit year from 1970 on, so every stored time parses back.
        {"9999-12-31T23:59:59Z", kLatestSecond},
        {"9999-12-31T23:59:59-23:59", std::nullopt},  // 10000-01-01 in UTC
        {"1970-01-01T00:00:00Z", 0},
        {"1970-01-01T00:30:00+01:00", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_timestamp(c.text), c.expected) << c.text;
    EXPECT_EQ(parse_date("9999-12-31"), kLatestDay);
    EXPECT_EQ(parse_date("1969-12-31"), std::nullopt);
    EXPECT_EQ(parse_timestamp(format_timestamp(kLatestSecond)), kLatestSecond);
    EXPECT_TRUE(is_time_zone("America/New_York"));
    EXPECT_FALSE(is_time_zone("America/Nowhere"));
    EXPECT_FALSE(is_time_zone(""));
}

TEST(Metrics, DaysAreSplitAtLocalMidnightsAcrossDst) {
    const std::string zone = "America/New_York";
    // Spring forward on 2026-03-08: that local day has 23 hours.
    EXPECT_EQ(local_midnight(zone, day("2026-03-09")) - local_midnight(zone, day("2026-03-08")), 23 * 3600);
    // Fall back on 2026-11-01: 25 hours.
    EXPECT_EQ(local_midnight(zone, day("2026-11-02")) - local_midnight(zone, day("2026-11-01")), 25 * 3600);

    // 22:00 local on 7 March (EST, -5) to 02:00 local on 9 March (EDT, -4): 27 actual hours.
    const std::vector<WorkInterval> work = {
        {at("2026-03-07T22:00:00-05:00"), at("2026-03-09T02:00:00-04:00"), true},
        {at("2026-03-08T09:00:00-04:00"), at("2026-03-08T10:00:00-04:00"), false},
    };
    // The end date is exclusive, so the 7th up to the 10th gives three days.
    const auto totals = period_totals(zone, day("2026-03-07"), day("2026-03-10"), work);
    ASSERT_EQ(totals.daily.size(), 3u);
    EXPECT_EQ(totals.daily[0].billable, 2 * 3600);   // 22:00-24:00 on the 7th
    EXPECT_EQ(totals.daily[1].billable, 23 * 3600);  // the whole short day
    // This hour lies inside the billable interval, and overlapping work is not merged: the 23-hour
    // day holds 24 hours of work.
    EXPECT_EQ(totals.daily[1].nonbillable, 3600);
    EXPECT_EQ(totals.daily[2].billable, 2 * 3600);
    // 2 + 23 + 2 billable hours plus the 1 non-billable hour.
    EXPECT_EQ(totals.actual_seconds, 28 * 3600);
    EXPECT_EQ(totals.billable_seconds, 27 * 3600);
    EXPECT_DOUBLE_EQ(*totals.utilization, 27.0 / 28.0);

    // Clipping to the period: only the part inside counts.
    const auto clipped = period_totals(zone, day("2026-03-08"), day("2026-03-09"), work);
    EXPECT_EQ(clipped.billable_seconds, 23 * 3600);
    // With no work there is nothing to divide by, so utilization is absent rather than zero.
    EXPECT_FALSE(period_totals(zone, day("2026-03-01"), day("2026-03-02"), work).utilization.has_value());
}

TEST(Metrics, SnapshotDailyRowsFollowTheWorkspaceZone) {
    TestServer server;
    const auto token = server.demo_token();
    // The zone has to be stored before the snapshot is taken, since the request for it names only
    // dates.
    auto put = server.request("PUT", "/api/v1/settings",
                              {{"name", "DST"}, {"businessEmail", "d@example.com"}, {"timezone", "Europe/Berlin"},
                               {"defaultRate", 10000}, {"capacitySeconds", 36000}},
                              bearer(token));
    ASSERT_EQ(put.status, 200) << put.text;
    const auto project = server.get(snapshot_path(), bearer(token)).body["projects"][0]["id"].get<std::string>();
    // Berlin falls back on 2026-10-25: 23:00 on the 24th to 01:00 on the 26th local is 27 hours.
    auto created = server.post("/api/v1/entries",
                               {{"projectId", project},
                                {"startedAt", "2026-10-24T23:00:00+02:00"},
                                {"endedAt", "2026-10-26T01:00:00+01:00"},
                                {"acknowledgeOverlap", true}},
                               bearer(token));
    ASSERT_EQ(created.status, 201) << created.text;
    auto snap = server.get("/api/v1/snapshot?from=2026-10-24&to=2026-10-27", bearer(token)).body;
    const auto& m = snap["metrics"];
    EXPECT_EQ(m["from"], "2026-10-24");
    EXPECT_EQ(m["to"], "2026-10-27");
    ASSERT_EQ(m["daily"].size(), 3u);
    EXPECT_EQ(m["daily"][0]["date"], "2026-10-24");
    // One hour before midnight, a 25-hour day and one hour after it make 27. Splitting at UTC
    // midnights would give 3, 24 and 0 instead.
    EXPECT_EQ(m["daily"][0]["billable"], 3600);
    EXPECT_EQ(m["daily"][1]["billable"], 25 * 3600);
    EXPECT_EQ(m["daily"][2]["billable"], 3600);
    EXPECT_EQ(m["actual_seconds"], 27 * 3600);
    EXPECT_DOUBLE_EQ(m["utilization"].get<double>(), 1.0);
    // Capacity of 10 hours a week over 3 days.
    EXPECT_NEAR(m["capacity_utilization"].get<double>(), 27.0 * 3600 / (36000.0 * 3 / 7), 1e-9);
}

}  // namespace
}  // namespace kes::server::testing
