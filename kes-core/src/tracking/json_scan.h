#pragma once
// Fast scanning for JSON strings: most stored texts are plain ASCII without
// quotes or backslashes, so they are checked eight bytes at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kes::tracking::json {

// Length of the leading run of bytes that need neither escaping nor UTF-8
// checks: ASCII from 0x20 to 0x7F except '"' and '\\'.
inline std::size_t plain_run(const char* begin, const char* end) noexcept {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const char* p = begin;
    while (end - p >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        const std::uint64_t quote = w ^ (ones * '"');
        const std::uint64_t backslash = w ^ (ones * '\\');
        // Any byte below 0x20, equal to one of the two, or with its high bit set. The
        // lowest flag of each test is exact, so the lowest flag of all is the first such byte.
        const std::uint64_t below_space = (w - ones * 0x20) & ~w & highs;
        const std::uint64_t is_quote = (quote - ones) & ~quote & highs;
        const std::uint64_t is_backslash = (backslash - ones) & ~backslash & highs;
        const std::uint64_t special = below_space | is_quote | is_backslash | (w & highs);
        if (special != 0) return static_cast<std::size_t>(p - begin) + static_cast<std::size_t>(__builtin_ctzll(special) / 8);
        p += 8;
    }
    while (p != end) {
        auto c = static_cast<unsigned char>(*p);
        if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
        ++p;
    }
    return static_cast<std::size_t>(p - begin);
}

}  // namespace kes::tracking::json
