#pragma once
// Billing dates and periods of recurring support agreements. Dates are
// calendar days (days since the epoch) in the agreement's time zone. A period
// starts on its billing date and ends the day before the next one; it is due
// once its billing date has begun locally, so periods missed while the server
// was down are all due at the next look. No prorations. Pure; thread-safe.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "domain/agreements.h"

namespace kes::server::billing {

using Frequency = kes::server::Frequency;

// Billing date `index` (0 is the anchor). Monthly dates keep the anchor's day
// of the month, clamped to the last day of shorter months (31 January, 28 or 29
// February, 31 March); weekly dates are 7 days apart.
[[nodiscard]] std::int64_t billing_date(std::int64_t anchor, Frequency frequency, std::int64_t index);

// The index of the first billing date on or after `day` (0 when `day` is not after the anchor).
[[nodiscard]] std::int64_t first_index_on_or_after(std::int64_t anchor, Frequency frequency, std::int64_t day);

struct ScheduleTerms {
    std::int64_t fee = 0;
    // Scheduled new fee, for billing dates on or after `next_fee_from`.
    std::optional<std::int64_t> next_fee;
    std::optional<std::int64_t> next_fee_from;
    std::optional<std::int64_t> end_date;  // no billing date after it
};

// The fee of the period billed on `day`.
[[nodiscard]] std::int64_t fee_on(const ScheduleTerms& terms, std::int64_t day);

struct DuePeriod {
    std::int64_t index = 0;
    std::int64_t starts_on = 0;  // the billing date
    std::int64_t ends_on = 0;  // the day before the next billing date
    std::int64_t fee = 0;

    friend bool operator==(const DuePeriod&, const DuePeriod&) = default;
};

// The periods due by local day `today`, from billing date `next_index` on, at
// most `limit` of them (the rest are due at the next look).
[[nodiscard]] std::vector<DuePeriod> due_periods(std::int64_t anchor, Frequency frequency, std::int64_t next_index,
                                                 std::int64_t today, const ScheduleTerms& terms, std::size_t limit);

// Up to `count` billing dates from `next_index` on, none after `end_date` or year 9999.
[[nodiscard]] std::vector<std::int64_t> upcoming_dates(std::int64_t anchor, Frequency frequency,
                                                       std::int64_t next_index, std::optional<std::int64_t> end_date,
                                                       std::size_t count);

}  // namespace kes::server::billing
