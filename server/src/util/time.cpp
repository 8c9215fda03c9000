/*
 * Converts between ISO-8601 text and whole seconds or days since the epoch, and answers calendar
 * questions in a named time zone. Parsing reads fixed-width digit fields, lets the date library
 * reject days that do not exist, then refuses results outside the stored range. Formatting fills a
 * fixed buffer that the string versions copy from. The zone conversions look the name up on each
 * call and fall back to UTC when it is unknown; splitting an interval walks from one local
 * midnight to the next on top of them.
 */
#include "util/time.h"

#include <date/date.h>
#include <date/tz.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <exception>

#include "util/timestamp_text.h"

namespace kes::server {
namespace {

// Checks the bounds itself, so callers may ask for a field past the end of the text. `out` is
// written only on success.
bool digits(std::string_view text, std::size_t pos, std::size_t count, int& out) {
    if (pos + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        value = value * 10 + (text[i] - '0');
    }
    out = value;
    return true;
}

// Negative for dates before 1970 (1969-12-31 is -1); the range check is left to the callers.
// 2025-02-29 or a month 13 fails ok() and gives nullopt.
std::optional<std::int64_t> civil_days(int y, int m, int d) {
    const date::year_month_day ymd{date::year{y}, date::month{static_cast<unsigned>(m)},
                                   date::day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return std::nullopt;
    return date::sys_days{ymd}.time_since_epoch().count();
}

// locate_zone throws on an unknown name. Null lets is_time_zone answer false and the conversions
// choose UTC.
const date::time_zone* find_zone(std::string_view name) {
    try {
        return date::locate_zone(std::string(name));
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

std::optional<Seconds> parse_timestamp(std::string_view text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    // The length test comes before the fixed indexes: 16 characters cover everything up to the
    // minutes, so text[4] to text[13] exist.
    if (!digits(text, 0, 4, y) || text.size() < 16 || text[4] != '-' || !digits(text, 5, 2, mo) || text[7] != '-' ||
        !digits(text, 8, 2, d) || (text[10] != 'T' && text[10] != 't') || !digits(text, 11, 2, h) ||
        text[13] != ':' || !digits(text, 14, 2, mi)) {
        return std::nullopt;
    }
    std::size_t pos = 16;
    if (pos < text.size() && text[pos] == ':') {
        if (!digits(text, pos + 1, 2, s)) return std::nullopt;
        pos += 3;
        if (pos < text.size() && text[pos] == '.') {
            ++pos;
            const std::size_t begin = pos;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
            // A point needs at least one digit after it: "09:00:00.Z" is refused.
            if (pos == begin) return std::nullopt;
        }
    }
    if (h > 23 || mi > 59 || s > 60) return std::nullopt;
    if (s == 60) s = 59;  // a leap second counts as the second before it
    Seconds offset = 0;
    // Refuses text without a zone, and keeps text[pos] below within bounds.
    if (pos >= text.size()) return std::nullopt;
    if (text[pos] == 'Z' || text[pos] == 'z') {
        ++pos;
    } else if (text[pos] == '+' || text[pos] == '-') {
        const int sign = text[pos] == '-' ? -1 : 1;
        int oh = 0, om = 0;
        if (!digits(text, pos + 1, 2, oh)) return std::nullopt;
        pos += 3;
        if (pos < text.size() && text[pos] == ':') {
            if (!digits(text, pos + 1, 2, om)) return std::nullopt;
            pos += 3;
        } else if (pos < text.size()) {
            if (!digits(text, pos, 2, om)) return std::nullopt;
            pos += 2;
        }
        if (oh > 23 || om > 59) return std::nullopt;
        // The sign covers the minutes too: "-03:30" is -(10,800 + 1,800) = -12,600.
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    const auto days = civil_days(y, mo, d);
    if (!days) return std::nullopt;
    // Local time is UTC plus the offset, so the offset is taken off. The range is checked on the
    // result, not on the written year: 1970-01-01T00:30:00+01:00 comes to -1,800 and is refused.
    const Seconds at = *days * 86400 + h * 3600 + mi * 60 + s - offset;
    if (at < 0 || at > kLatestSecond) return std::nullopt;
    return at;
}

TimestampText::TimestampText(Seconds at) {
    const date::sys_seconds tp{std::chrono::seconds{at}};
    // Rounds down, not toward zero, so the second of the day is not negative before 1970: -1 is
    // day -1, second 86,399, written 1969-12-31T23:59:59Z.
    const auto day = date::floor<date::days>(tp);
    const date::year_month_day ymd{day};
    const int year = static_cast<int>(ymd.year());
    if (year < 0 || year > 9999) {
        const auto text = date::format("%Y-%m-%dT%H:%M:%SZ", tp);
        size_ = std::min(text.size(), sizeof text_);
        std::memcpy(text_, text.data(), size_);
        return;
    }
    // Written by hand: a stream-based format costs more than the rest of a snapshot row.
    const auto second_of_day = (tp - day).count();
    // Fills `width` places from the right, which pads with zeros: 7 in two places becomes "07".
    const auto put = [this](std::size_t pos, int value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            text_[pos + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
    };
    // Lays down the separators and the final Z; the calls below overwrite just the digits. The 20
    // bytes leave out the literal's terminating zero.
    std::memcpy(text_, "0000-00-00T00:00:00Z", 20);
    size_ = 20;
    put(0, year, 4);
    put(5, static_cast<int>(static_cast<unsigned>(ymd.month())), 2);
    put(8, static_cast<int>(static_cast<unsigned>(ymd.day())), 2);
    put(11, static_cast<int>(second_of_day / 3600), 2);
    put(14, static_cast<int>(second_of_day / 60 % 60), 2);
    put(17, static_cast<int>(second_of_day % 60), 2);
}

std::string format_timestamp(Seconds at) { return std::string(TimestampText(at).view()); }

// The length is tested first, so the separator indexes are in range and trailing text is refused.
std::optional<std::int64_t> parse_date(std::string_view text) {
    int y = 0, m = 0, d = 0;
    if (text.size() != 10 || !digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, m) || text[7] != '-' ||
        !digits(text, 8, 2, d)) {
        return std::nullopt;
    }
    const auto days = civil_days(y, m, d);
    if (!days || *days < 0 || *days > kLatestDay) return std::nullopt;
    return days;
}

// The first ten characters of that day's midnight timestamp are the date. Years without four
// digits would be cut wrongly there, so they take the library's format.
std::string format_date(std::int64_t days) {
    const date::sys_days day{date::days{days}};
    const date::year_month_day ymd{day};
    const int year = static_cast<int>(ymd.year());
    if (year < 0 || year > 9999) return date::format("%Y-%m-%d", day);
    return format_timestamp(days * 86400).substr(0, 10);
}

bool is_time_zone(std::string_view name) {
    if (name.empty() || name.size() > 64) return false;
    return find_zone(name) != nullptr;
}

Seconds local_midnight(std::string_view zone, std::int64_t days) {
    const auto* tz = find_zone(zone);
    if (tz == nullptr) tz = date::locate_zone("UTC");
    const date::local_seconds local{std::chrono::seconds{days * 86400}};
    const auto info = tz->get_info(local);
    switch (info.result) {
        case date::local_info::unique:
        case date::local_info::ambiguous:  // the earlier of the two moments
            // Midnight of day 1 at +02:00 is 86,400 - 7,200 = 79,200. In an ambiguous hour `first`
            // is the offset in force before the clocks go back.
            return days * 86400 - info.first.offset.count();
        case date::local_info::nonexistent:
        default:
            // Midnight skipped by a DST jump: the day starts when the gap ends.
            return info.second.begin.time_since_epoch().count();
    }
}

std::int64_t local_day(std::string_view zone, Seconds at) {
    const auto* tz = find_zone(zone);
    if (tz == nullptr) tz = date::locate_zone("UTC");
    const date::sys_seconds tp{std::chrono::seconds{at}};
    const auto local = tz->to_local(tp);
    // Rounding down matters west of Greenwich: moment 0 at -05:00 is local -18,000, which is day
    // -1, not day 0.
    return date::floor<date::days>(local).time_since_epoch().count();
}

Seconds local_time_of_day(std::string_view zone, Seconds at) {
    const auto* tz = find_zone(zone);
    if (tz == nullptr) tz = date::locate_zone("UTC");
    const auto local = tz->to_local(date::sys_seconds{std::chrono::seconds{at}});
    return (local - date::floor<date::days>(local)).count();
}

// In UTC, 82,800 to 93,600 (23:00 to 02:00) gives {0, 3,600} and {1, 7,200}. Pieces follow in day
// order and add up to the clipped length; a day that changes to summer time can yield 82,800
// seconds at most when the clocks move by an hour.
std::vector<DayPiece> split_by_local_days(std::string_view zone, Seconds start, Seconds end, Seconds clip_start,
                                          Seconds clip_end) {
    std::vector<DayPiece> pieces;
    Seconds from = std::max(start, clip_start);
    const Seconds to = std::min(end, clip_end);
    if (from >= to) return pieces;
    std::int64_t day = local_day(zone, from);
    while (from < to) {
        const Seconds next = local_midnight(zone, day + 1);
        const Seconds piece_end = std::min(to, next);
        // A calendar day that a zone skipped whole starts and ends at the same moment, so it adds
        // no piece. The max below keeps `from` from moving back.
        if (piece_end > from) pieces.push_back({day, piece_end - from});
        from = std::max(from, piece_end);
        ++day;
    }
    return pieces;
}

}  // namespace kes::server
