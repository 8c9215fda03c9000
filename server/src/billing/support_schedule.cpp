/*
 * Derives the numbered billing dates of a recurring agreement from its anchor day, and the periods
 * and fees that follow from them. Both lists and the index search go through billing_date, which
 * works from the anchor and an index alone, so no date depends on an earlier result. Their loops
 * rely on dates rising with the index.
 */
#include "billing/support_schedule.h"

#include <date/date.h>

#include <algorithm>

#include "util/time.h"

namespace kes::server::billing {
namespace {

date::year_month_day civil(std::int64_t day) { return date::year_month_day{date::sys_days{date::days{day}}}; }

std::int64_t days_of(const date::year_month_day& ymd) { return date::sys_days{ymd}.time_since_epoch().count(); }

}  // namespace

std::int64_t billing_date(std::int64_t anchor, Frequency frequency, std::int64_t index) {
    if (frequency == Frequency::Weekly) return anchor + 7 * index;
    const auto start = civil(anchor);
    // Counted from the anchor each time, so a clamped month never shifts the later ones.
    const date::year_month month = date::year_month{start.year(), start.month()} + date::months{index};
    const auto last = date::year_month_day_last{month.year(), date::month_day_last{month.month()}}.day();
    // Without the clamp, 31 February would convert to a day in early March.
    return days_of(date::year_month_day{month.year(), month.month(), std::min(start.day(), last)});
}

std::int64_t first_index_on_or_after(std::int64_t anchor, Frequency frequency, std::int64_t day) {
    if (day <= anchor) return 0;
    // Adding 6 makes the division round up: 7 days after the anchor gives 1, 8 days gives 2.
    if (frequency == Frequency::Weekly) return (day - anchor + 6) / 7;
    const auto a = civil(anchor);
    const auto d = civil(day);
    const std::int64_t months = (static_cast<int>(d.year()) - static_cast<int>(a.year())) * 12 +
                                (static_cast<int>(static_cast<unsigned>(d.month())) -
                                 static_cast<int>(static_cast<unsigned>(a.month())));
    // Starts a month early and steps forward: from 31 January to 15 March, months is 2, index 1
    // falls in February, and index 2 (31 March) is returned.
    std::int64_t index = std::max<std::int64_t>(0, months - 1);
    while (billing_date(anchor, frequency, index) < day) ++index;
    return index;
}

std::int64_t fee_on(const ScheduleTerms& terms, std::int64_t day) {
    if (terms.next_fee && terms.next_fee_from && day >= *terms.next_fee_from) return *terms.next_fee;
    return terms.fee;
}

std::vector<DuePeriod> due_periods(std::int64_t anchor, Frequency frequency, std::int64_t next_index,
                                   std::int64_t today, const ScheduleTerms& terms, std::size_t limit) {
    std::vector<DuePeriod> due;
    for (std::int64_t index = next_index; due.size() < limit; ++index) {
        const std::int64_t starts_on = billing_date(anchor, frequency, index);
        // The end date is inclusive: a period starting on it is still due, and keeps its full
        // length.
        if (starts_on > today || (terms.end_date && starts_on > *terms.end_date)) break;
        // The calendar ends with year 9999, and so does the last period.
        const std::int64_t ends_on = std::min(billing_date(anchor, frequency, index + 1) - 1, kLatestDay);
        // The fee is fixed by the period's first day, so a new fee taking effect mid-period waits
        // for the next one.
        due.push_back({index, starts_on, ends_on, fee_on(terms, starts_on)});
    }
    return due;
}

std::vector<std::int64_t> upcoming_dates(std::int64_t anchor, Frequency frequency, std::int64_t next_index,
                                         std::optional<std::int64_t> end_date, std::size_t count) {
    std::vector<std::int64_t> dates;
    for (std::int64_t index = next_index; dates.size() < count; ++index) {
        const std::int64_t day = billing_date(anchor, frequency, index);
        // Without an end date, only this calendar limit can stop the list short of `count`.
        if ((end_date && day > *end_date) || day > kLatestDay) break;
        dates.push_back(day);
    }
    return dates;
}

}  // namespace kes::server::billing
