#include "util/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kes/json_string.h"
#include "kes/text.h"

namespace kes::server {
namespace {

// Grows `out` by `size` bytes and returns where they start, for the caller to
// fill: one capacity check for a key or a value instead of one per piece. The
// new length is our own, not the one handed to the callback: GCC 12's library
// hands over the grown capacity there.
char* extend(std::string& out, std::size_t size) {
    const std::size_t old = out.size();
    const std::size_t length = old + size;
    out.resize_and_overwrite(length, [length](char*, std::size_t) { return length; });
    return out.data() + old;
}

constexpr std::uint64_t kEveryByte = 0x0101010101010101u;
constexpr std::uint64_t kHighBits = 0x8080808080808080u;

// Whether any of the eight bytes in `word` is below 0x20, a quote, a backslash
// or above 0x7f: the bytes a JSON string cannot hold as they are, or that need
// their UTF-8 checked. Eight at a time, as most of a large reply is such text.
constexpr bool has_special_byte(std::uint64_t word) {
    const std::uint64_t control = (word - kEveryByte * 0x20) & ~word;
    const std::uint64_t quote = word ^ (kEveryByte * '"');
    const std::uint64_t backslash = word ^ (kEveryByte * '\\');
    const std::uint64_t is_quote = (quote - kEveryByte) & ~quote;
    const std::uint64_t is_backslash = (backslash - kEveryByte) & ~backslash;
    return ((control | is_quote | is_backslash | word) & kHighBits) != 0;
}

constexpr bool is_special_byte(unsigned char byte) { return byte < 0x20 || byte == '"' || byte == '\\' || byte >= 0x80; }

bool is_plain_text(std::string_view text) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen at a time where the processor has it. Compared as signed bytes,
    // those above 0x7f are negative, so "below a space" finds them too.
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i backslash = _mm_set1_epi8('\\');
    const __m128i space = _mm_set1_epi8(0x20);
    for (; i + 16 <= text.size(); i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)),
                                             _mm_cmplt_epi8(bytes, space));
        if (_mm_movemask_epi8(special) != 0) return false;
    }
#endif
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (has_special_byte(word)) return false;
    }
    for (; i < text.size(); ++i) {
        if (is_special_byte(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

}  // namespace

void JsonWriter::separate() {
    if (need_comma_) out_ += ',';
}

JsonWriter& JsonWriter::begin_object() {
    separate();
    out_ += '{';
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    out_ += '}';
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    separate();
    out_ += '[';
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    out_ += ']';
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    // One write per key: keys are most of what a large reply writes.
    char* at = extend(out_, name.size() + 3 + (need_comma_ ? 1 : 0));
    if (need_comma_) *at++ = ',';
    *at++ = '"';
    std::memcpy(at, name.data(), name.size());
    at += name.size();
    at[0] = '"';
    at[1] = ':';
    need_comma_ = false;
    return *this;
}

JsonWriter& JsonWriter::value(std::string_view text) {
    if (is_plain_text(text)) {
        // Most text needs no escape: written with its quotes (and comma) at once.
        char* at = extend(out_, text.size() + 2 + (need_comma_ ? 1 : 0));
        if (need_comma_) *at++ = ',';
        *at++ = '"';
        std::memcpy(at, text.data(), text.size());
        at[text.size()] = '"';
    } else {
        separate();
        string(text);
    }
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::int64_t number) {
    char buffer[24];
    char* start = buffer;
    if (need_comma_) *start++ = ',';
    const auto end = std::to_chars(start, buffer + sizeof buffer, number).ptr;
    out_.append(buffer, end);
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(bool flag) {
    separate();
    out_ += flag ? "true" : "false";
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(double number) {
    separate();
    if (!std::isfinite(number)) {
        out_ += "null";
    } else {
        // The shortest text that reads back as the same double, marked as a
        // fraction like the tree replies write it ("1.0", not "1").
        char buffer[32];
        const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
        const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
        out_ += text;
        if (text.find_first_of(".e") == std::string_view::npos) out_ += ".0";
    }
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(std::nullptr_t) {
    separate();
    out_ += "null";
    need_comma_ = true;
    return *this;
}

JsonWriter& JsonWriter::value(const nlohmann::json& tree) {
    separate();
    out_ += tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    need_comma_ = true;
    return *this;
}


void JsonWriter::string(std::string_view text) {
    unsigned escapes = 0;
    unsigned high = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        escapes |= static_cast<unsigned>(byte < 0x20 || byte == '"' || byte == '\\');
        high |= byte & 0x80u;
    }
    if (high != 0 && !kes::is_valid_utf8(text)) {
        kes::append_json_string(out_, kes::to_valid_utf8(text));
    } else if (escapes == 0) {
        out_ += '"';
        out_ += text;
        out_ += '"';
    } else {
        kes::append_json_string(out_, text);
    }
}

}  // namespace kes::server
