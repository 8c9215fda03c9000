#pragma once
// Timestamps as whole seconds since the Unix epoch (UTC), their ISO-8601 text
// forms, calendar dates and IANA time zones. Pure functions; thread-safe.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kes::server {

using Seconds = std::int64_t;  // seconds since the Unix epoch, or a duration

// The range every stored time keeps to: from the epoch to the last second
// (and day) of year 9999, so each one's text has a four-digit year and
// parses back.
inline constexpr Seconds kLatestSecond = 253'402'300'799;  // 9999-12-31T23:59:59Z
inline constexpr std::int64_t kLatestDay = 2'932'896;       // 9999-12-31

// Parses "YYYY-MM-DDTHH:MM[:SS[.fraction]]" followed by "Z" or a numeric offset
// ("+HH:MM", "+HHMM", "+HH"). A date-time without either, or one whose moment
// falls outside 1970–9999 in UTC, is refused (nullopt). Fractions of a second
// are dropped.
[[nodiscard]] std::optional<Seconds> parse_timestamp(std::string_view text);

// "YYYY-MM-DDTHH:MM:SSZ".
[[nodiscard]] std::string format_timestamp(Seconds at);

// Days since the epoch for "YYYY-MM-DD" (a real calendar date from 1970 to 9999), else nullopt.
[[nodiscard]] std::optional<std::int64_t> parse_date(std::string_view text);
[[nodiscard]] std::string format_date(std::int64_t days);

// True when `name` is an IANA zone name in the system's time zone database.
[[nodiscard]] bool is_time_zone(std::string_view name);

// The UTC moment of local midnight starting calendar day `days` in `zone`
// (the first moment of that day when midnight falls into a DST gap).
// `zone` must be valid.
[[nodiscard]] Seconds local_midnight(std::string_view zone, std::int64_t days);

// The local calendar day of moment `at` in `zone`.
[[nodiscard]] std::int64_t local_day(std::string_view zone, Seconds at);

// The wall-clock time of moment `at` in `zone`, as seconds since local
// midnight (so 09:00 is 32,400 on a day that changes to or from summer time too).
[[nodiscard]] Seconds local_time_of_day(std::string_view zone, Seconds at);

// One piece of an interval split at local midnights.
struct DayPiece {
    std::int64_t day;  // local calendar day
    Seconds seconds;
};

// Splits [start, end) clipped to [clip_start, clip_end) at the local midnights of
// `zone`. Empty when nothing remains.
[[nodiscard]] std::vector<DayPiece> split_by_local_days(std::string_view zone, Seconds start, Seconds end,
                                                        Seconds clip_start, Seconds clip_end);

}  // namespace kes::server
