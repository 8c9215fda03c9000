// Billing dates and periods of support agreements: the anchor day kept across
// short months, weekly steps, catching up after downtime, future terms, the end
// date, and the local day deciding when a period is due across DST changes.

#include <gtest/gtest.h>

#include "billing/support_schedule.h"
#include "util/time.h"

namespace kes::server::billing {
namespace {

// Turns a literal date into the day number the schedule functions take. The parse result is
// dereferenced unchecked, so pass it only valid calendar dates.
std::int64_t day(const char* date) { return *parse_date(date); }

TEST(SupportSchedule, MonthlyDatesKeepTheAnchorDayAndClampToShortMonths) {
    struct Case {
        const char* anchor;
        std::vector<const char*> dates;
    };
    const Case cases[] = {
        {"2027-01-31", {"2027-01-31", "2027-02-28", "2027-03-31", "2027-04-30", "2027-05-31"}},
        {"2028-01-31", {"2028-01-31", "2028-02-29", "2028-03-31"}},  // leap year
        {"2026-11-30", {"2026-11-30", "2026-12-30", "2027-01-30", "2027-02-28", "2027-03-30"}},
        {"2026-12-15", {"2026-12-15", "2027-01-15"}},
    };
    for (const auto& c : cases) {
        for (std::size_t i = 0; i < c.dates.size(); ++i) {
            // Every date is computed from the anchor and its index, not from the date before it.
            // For the 2027-01-31 anchor, index 1 is clamped to 28 February, yet index 2 is 31
            // March again; stepping on from February would drift to the 28th for good.
            EXPECT_EQ(format_date(billing_date(day(c.anchor), Frequency::Monthly, static_cast<std::int64_t>(i))),
                      c.dates[i])
                << c.anchor << " #" << i;
        }
    }
    EXPECT_EQ(format_date(billing_date(day("2026-12-29"), Frequency::Weekly, 1)), "2027-01-05");
}

TEST(SupportSchedule, TheFirstDateOnOrAfterADay) {
    struct Case {
        const char* anchor;
        Frequency frequency;
        const char* day;
        std::int64_t index;
    };
    // The expected index is the smallest one, never below 0, whose date is not before the day. 28
    // February is itself the date of index 1, so 1 March moves on to 2; a day months before the
    // anchor still gives 0.
    const Case cases[] = {
        {"2027-01-31", Frequency::Monthly, "2026-06-01", 0},
        {"2027-01-31", Frequency::Monthly, "2027-01-31", 0},
        {"2027-01-31", Frequency::Monthly, "2027-02-01", 1},
        {"2027-01-31", Frequency::Monthly, "2027-02-28", 1},
        {"2027-01-31", Frequency::Monthly, "2027-03-01", 2},
        {"2027-01-31", Frequency::Monthly, "2028-01-31", 12},
        {"2026-03-02", Frequency::Weekly, "2026-03-09", 1},
        {"2026-03-02", Frequency::Weekly, "2026-03-10", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(first_index_on_or_after(day(c.anchor), c.frequency, day(c.day)), c.index) << c.anchor << " " << c.day;
    }
}

TEST(SupportSchedule, MissedPeriodsAreAllDueAfterDowntimeWithTheirOwnTerms) {
    ScheduleTerms terms;
    terms.fee = 150'000;
    terms.next_fee = 175'000;
    // This is exactly the start of index 2, so the case pins the boundary: the new fee already
    // applies to a period starting on that day, and a period takes its fee from its own start, not
    // from the day it is generated.
    terms.next_fee_from = day("2027-03-31");
    // Index 0 is the first one not yet generated and 15 April is today. Index 3 would start on 30
    // April, so three periods are due. A period ends the day before the next one starts, which is
    // why index 0 ends on 27 February.
    const auto due = due_periods(day("2027-01-31"), Frequency::Monthly, 0, day("2027-04-15"), terms, 100);
    const std::vector<DuePeriod> expected = {
        {0, day("2027-01-31"), day("2027-02-27"), 150'000},
        {1, day("2027-02-28"), day("2027-03-30"), 150'000},
        {2, day("2027-03-31"), day("2027-04-29"), 175'000},
    };
    EXPECT_EQ(due, expected);

    // Already generated ones are not due again; at most `limit` at once.
    EXPECT_EQ(due_periods(day("2027-01-31"), Frequency::Monthly, 2, day("2027-04-15"), terms, 100).size(), 1u);
    EXPECT_EQ(due_periods(day("2027-01-31"), Frequency::Monthly, 0, day("2027-04-15"), terms, 2).size(), 2u);
    // Today is one day before the anchor, so not even the first period has begun.
    EXPECT_TRUE(due_periods(day("2027-01-31"), Frequency::Monthly, 0, day("2027-01-30"), terms, 100).empty());
}

TEST(SupportSchedule, NoPeriodStartsAfterTheEndDate) {
    ScheduleTerms terms;
    terms.fee = 40'000;
    // The end date falls on a billing date on purpose: a period may still start on it, and the one
    // of 23 March may not.
    terms.end_date = day("2026-03-16");
    const auto due = due_periods(day("2026-03-02"), Frequency::Weekly, 0, day("2026-04-30"), terms, 100);
    ASSERT_EQ(due.size(), 3u);  // 2, 9 and 16 March
    EXPECT_EQ(due.back().starts_on, day("2026-03-16"));
    // The last period keeps its full week; the end date limits starts and does not cut a period
    // short.
    EXPECT_EQ(due.back().ends_on, day("2026-03-22"));
    // Starting from index 1 leaves out 2 March, and the end date cuts the five dates asked for to
    // two.
    const auto upcoming = upcoming_dates(day("2026-03-02"), Frequency::Weekly, 1, terms.end_date, 5);
    EXPECT_EQ(upcoming, (std::vector<std::int64_t>{day("2026-03-09"), day("2026-03-16")}));
    EXPECT_EQ(upcoming_dates(day("2026-03-02"), Frequency::Weekly, 0, std::nullopt, 3).size(), 3u);
}

TEST(SupportSchedule, TheCalendarEndsWithYear9999) {
    // The next monthly date would be in January 10000. The list therefore stops after one date,
    // and the period ends on the last day itself instead of the day before a next start.
    const auto last = day("9999-12-31");
    EXPECT_EQ(upcoming_dates(last, Frequency::Monthly, 0, std::nullopt, 3), (std::vector<std::int64_t>{last}));
    const auto due = due_periods(last, Frequency::Monthly, 0, last, {}, 10);
    ASSERT_EQ(due.size(), 1u);
    EXPECT_EQ(due.front().ends_on, last);
}

TEST(SupportSchedule, APeriodIsDueFromLocalMidnightOfItsDateAcrossDst) {
    const std::string zone = "America/New_York";
    ScheduleTerms terms;
    terms.fee = 1'000;
    // Counts from index 0 each time, so the result is the number of weekly dates from 1 March up
    // to the local day of `moment`.
    const auto due_at = [&](const char* moment) {
        const auto today = local_day(zone, *parse_timestamp(moment));
        return due_periods(day("2026-03-01"), Frequency::Weekly, 0, today, terms, 100).size();
    };
    struct Case {
        const char* moment;
        std::size_t due;
    };
    // The pairs sit one second either side of local midnight, which is 05:00 UTC in EST and 04:00
    // UTC in EDT. 1 November is 245 days, or 35 weeks, after 1 March: it has index 35, so the
    // count goes from 35 to 36.
    const Case cases[] = {
        {"2026-03-01T04:59:59Z", 0},  // 23:59:59 EST on 28 February
        {"2026-03-01T05:00:00Z", 1},  // local midnight, EST
        {"2026-03-08T04:59:59Z", 1},  // clocks spring forward later that day
        {"2026-03-08T05:00:00Z", 2},
        {"2026-03-15T03:59:59Z", 2},  // a week later midnight is EDT, an hour earlier in UTC
        {"2026-03-15T04:00:00Z", 3},
        {"2026-11-01T03:59:59Z", 35},  // 1 November is a billing date; clocks fall back at 02:00
        {"2026-11-01T04:00:00Z", 36},
        {"2026-11-08T04:59:59Z", 36},  // now EST again
        {"2026-11-08T05:00:00Z", 37},
    };
    for (const auto& c : cases) EXPECT_EQ(due_at(c.moment), c.due) << c.moment;
}

}  // namespace
}  // namespace kes::server::billing
