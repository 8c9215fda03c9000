/*
 * Checks, repairs, trims and measures UTF-8 text held in byte strings. Validation and repair
 * accept the same sequences, so repair can return valid input unchanged and otherwise replaces the
 * malformed parts. Trimming and cutting step by the length that a lead byte announces, without
 * validating first, and therefore check their bounds themselves. The returned views point into the
 * caller's text and must not outlive it.
 */
#include "kes/text.h"

#include <cstdint>

namespace kes {
namespace {

// Length of the UTF-8 sequence that starts with `lead`; continuation bytes count as 1
// so that walking malformed input still advances.
std::size_t sequence_length(unsigned char lead) noexcept {
    if (lead < 0xC0) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

bool is_white_space(char32_t c) noexcept {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
        case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the scalar starting at `pos` in valid UTF-8.
char32_t decode_at(std::string_view text, std::size_t pos, std::size_t length) noexcept {
    // Goes through unsigned char so that bytes from 0x80 up do not sign-extend into the shifts.
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
    switch (length) {
        case 1: return byte(0);
        // The lead byte gives the high bits and each continuation byte six more: C2 A0 becomes
        // (0x02 << 6) | 0x20 = 0xA0, the no-break space.
        case 2: return (char32_t(byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
        case 3: return (char32_t(byte(0) & 0x0F) << 12) | (char32_t(byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
        default:
            return (char32_t(byte(0) & 0x07) << 18) | (char32_t(byte(1) & 0x3F) << 12) |
                   (char32_t(byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
    }
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        std::size_t need;
        // The smallest value that needs a sequence of this length; anything below it is an
        // overlong form.
        std::uint32_t min;
        std::uint32_t value;
        // C0 and C1 are left out because they could only start overlong forms of ASCII.
        if (c >= 0xC2 && c <= 0xDF) { need = 1; min = 0x80; value = c & 0x1F; }
        else if (c >= 0xE0 && c <= 0xEF) { need = 2; min = 0x800; value = c & 0x0F; }
        else if (c >= 0xF0 && c <= 0xF4) { need = 3; min = 0x10000; value = c & 0x07; }
        else return false;
        // Must come before the loop, which reads up to p[need]; the extra one counts the lead
        // byte.
        if (static_cast<std::size_t>(end - p) < need + 1) return false;
        for (std::size_t i = 1; i <= need; ++i) {
            if ((p[i] & 0xC0) != 0x80) return false;
            value = (value << 6) | (p[i] & 0x3F);
        }
        // E0 80 80 decodes to 0, below its minimum of 0x800, and ED A0 80 decodes to the surrogate
        // 0xD800, so both are rejected.
        if (value < min || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return false;
        p += need + 1;
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) noexcept {
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto length = sequence_length(static_cast<unsigned char>(text[begin]));
        // The length test runs first, so a sequence cut off at the end is never decoded; it stops
        // the trimming instead.
        if (begin + length > text.size() || !is_white_space(decode_at(text, begin, length))) break;
        begin += length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        // Walks back from the last byte to the lead byte of the final character. For a trailing E3
        // 80 80, start moves back two bytes, length is 3 and the decoded U+3000 is trimmed.
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
        auto length = end - start;
        // If the lead byte announces another length, the tail is malformed and stays in the
        // result.
        if (length != sequence_length(static_cast<unsigned char>(text[start])) ||
            !is_white_space(decode_at(text, start, length)))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string to_valid_utf8(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            ++i;
            continue;
        }
        std::size_t needed = 0;
        // The range allowed for the second byte only; the loop below widens it to 80..BF for the
        // bytes after it.
        unsigned char lower = 0x80, upper = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            needed = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            needed = 2;
            // After E0 a second byte below A0 would be overlong, and after ED one above 9F would
            // be a surrogate.
            if (lead == 0xE0) lower = 0xA0;
            if (lead == 0xED) upper = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            needed = 3;
            // After F0 a second byte below 90 would be overlong, and after F4 one above 8F would
            // exceed U+10FFFF.
            if (lead == 0xF0) lower = 0x90;
            if (lead == 0xF4) upper = 0x8F;
        } else {
            // The bytes of U+FFFD, for a byte that cannot start a sequence: a stray continuation
            // byte, C0, C1, or F5 and above.
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        // One replacement per maximal malformed subsequence; the byte that broke
        // the sequence is read again as the start of the next one.
        std::size_t seen = 1;
        // Ends with seen above needed only when every continuation byte fitted. For E2 82 41 it
        // stops at seen = 2, so one replacement stands for E2 82 and 41 is copied on the next
        // round.
        for (; seen <= needed && i + seen < bytes.size(); ++seen) {
            auto c = static_cast<unsigned char>(bytes[i + seen]);
            if (c < lower || c > upper) break;
            lower = 0x80;
            upper = 0xBF;
        }
        if (seen > needed) {
            out.append(bytes.substr(i, needed + 1));
        } else {
            out += "\xEF\xBF\xBD";
        }
        i += seen;
    }
    return out;
}

std::size_t scalar_count(std::string_view text) noexcept {
    std::size_t count = 0;
    // Counts the bytes that are not continuation bytes, which in valid UTF-8 is one for each
    // scalar.
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

std::string_view first_scalars(std::string_view text, std::size_t limit) noexcept {
    std::size_t pos = 0;
    for (std::size_t n = 0; n < limit && pos < text.size(); ++n)
        pos += sequence_length(static_cast<unsigned char>(text[pos]));
    // A truncated last sequence can carry pos past the end, so the cut is clamped to the size of
    // the text.
    return text.substr(0, pos < text.size() ? pos : text.size());
}

}  // namespace kes
