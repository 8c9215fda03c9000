#pragma once
// Dates and timestamps as the workspace writes them. Pure apart from `now`,
// which callers pass in.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kes::cli {

using SystemSeconds = std::chrono::sys_seconds;

// "YYYY-MM-DD" of the UTC day of `at`, shifted by `day_offset` days.
[[nodiscard]] std::string utc_date(SystemSeconds at, int day_offset = 0);

// A calendar day written "YYYY-MM-DD" that exists (not 2026-02-30); nothing otherwise.
[[nodiscard]] std::optional<std::chrono::year_month_day> read_date(std::string_view text);

// The moment `day` begins in the IANA time zone `zone` (when midnight is
// skipped by a clock change, the moment the day's first hour does begin);
// nothing when the zone is unknown.
[[nodiscard]] std::optional<SystemSeconds> start_of_day(std::chrono::year_month_day day, std::string_view zone);

// A timestamp "YYYY-MM-DDTHH:MM:SS" with optional fraction and "Z" or a
// "+HH:MM"/"-HH:MM" offset; nothing when it is not one.
[[nodiscard]] std::optional<SystemSeconds> parse_timestamp(std::string_view text);

// Seconds as "H:MM:SS" (hours grow past 24).
[[nodiscard]] std::string format_elapsed(long long seconds);

}  // namespace kes::cli
