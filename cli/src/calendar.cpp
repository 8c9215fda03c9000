/*
 * Converts between text and calendar values for the commands: dates and timestamps are parsed
 * strictly by character position, and moments and durations are written back as text. Both parsers
 * read their fields through one digit helper and give nothing on malformed input instead of
 * throwing. A day from read_date can go on to start_of_day, which needs the time zone database to
 * find the moment it begins.
 */
#include "calendar.h"

#include <cstdio>
#include <exception>

#include <date/tz.h>

namespace kes::cli {
namespace {

// The number in text[pos, pos + width), which must be all digits.
std::optional<int> digits(std::string_view text, std::size_t pos, std::size_t width) {
    // This bound lets callers ask for fields before they know the text is long enough. The widths
    // used here are at most 4, so the sum cannot overflow an int.
    if (pos + width > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = pos; i < pos + width; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

}  // namespace

std::string utc_date(SystemSeconds at, int day_offset) {
    // floor rounds towards the past, so moments before 1970 land on the right day too. Adding
    // whole days crosses month ends: 2026-03-03 with -7 gives 2026-02-24.
    const auto day = std::chrono::floor<std::chrono::days>(at) + std::chrono::days(day_offset);
    const std::chrono::year_month_day ymd{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
    return text;
}

std::optional<std::chrono::year_month_day> read_date(std::string_view text) {
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    // The length test comes first, so text[4] and text[7] are read only when they exist.
    if (text.size() != 10 || !year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Digits alone allow month 13 or a missing leap day: 2024-02-29 passes, 2026-02-29 does not.
    if (!date.ok()) return std::nullopt;
    return date;
}

std::optional<SystemSeconds> start_of_day(std::chrono::year_month_day day, std::string_view zone) {
    const date::time_zone* tz = nullptr;
    try {
        // locate_zone throws for a name it does not know; the catch turns that into an empty
        // result.
        tz = date::locate_zone(std::string(zone));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // A wall-clock reading without a zone: it has the number of UTC midnight but is not yet a
    // moment.
    const date::local_seconds midnight{std::chrono::sys_days(day).time_since_epoch()};
    const auto info = tz->get_info(midnight);
    // Midnight falls in a gap here, and the second period begins at the very moment the clock
    // jumps.
    if (info.result == date::local_info::nonexistent) return SystemSeconds(info.second.begin.time_since_epoch());
    // Unique, or the earlier of two moments when the clock went back.
    return SystemSeconds(midnight.time_since_epoch() - info.first.offset);
}

std::optional<SystemSeconds> parse_timestamp(std::string_view text) {
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // Once the seconds field was read the text has at least 19 characters, so the separator
    // positions exist.
    if (!year || !month || !day || !hour || !minute || !second || text[4] != '-' || text[7] != '-' ||
        text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return std::nullopt;
    }
    const std::chrono::year_month_day ymd{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                          std::chrono::day(static_cast<unsigned>(*day))};
    // Second 60 is let through for leap seconds and counts as the first second of the next minute.
    if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;
    std::size_t pos = 19;
    if (pos < text.size() && text[pos] == '.') {
        // The fraction is skipped, not rounded: 12:00:00.999 becomes 12:00:00.
        ++pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    }
    std::chrono::seconds offset{0};
    // The zone must end the text, so trailing characters or a missing zone give nothing.
    if (pos + 1 == text.size() && text[pos] == 'Z') {
        // UTC
    } else if (pos + 6 == text.size() && (text[pos] == '+' || text[pos] == '-') && text[pos + 3] == ':') {
        const auto oh = digits(text, pos + 1, 2), om = digits(text, pos + 4, 2);
        if (!oh || !om) return std::nullopt;
        offset = std::chrono::hours(*oh) + std::chrono::minutes(*om);
        // The sign covers hours and minutes together: -05:30 is minus 330 minutes.
        if (text[pos] == '-') offset = -offset;
    } else {
        return std::nullopt;
    }
    // Subtracting the offset leads to UTC: 2026-03-01T01:00:00+02:00 is 2026-02-28 23:00 UTC.
    return std::chrono::sys_days(ymd) + std::chrono::hours(*hour) + std::chrono::minutes(*minute) +
           std::chrono::seconds(*second) - offset;
}

std::string format_elapsed(long long seconds) {
    // Negative input shows as 0:00:00; otherwise the remainders below would carry minus signs.
    if (seconds < 0) seconds = 0;
    char text[32];
    // 3725 seconds give 1, 62 % 60 = 2 and 5, so "1:02:05"; 93600 give "26:00:00".
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

}  // namespace kes::cli
