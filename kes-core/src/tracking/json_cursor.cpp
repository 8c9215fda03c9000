/*
 * Reads JSON directly from memory by moving one pointer towards the end of the text, without
 * building a tree. Strings are decoded into the caller's buffer, whole numbers are checked for
 * overflow, and unwanted values are parsed and dropped. Skipping recurses through the object and
 * array templates, which call back into it for each nested value. A failed read may already have
 * moved the pointer or written part of its output, so there is no going back to try another type.
 */
#include "json_cursor.h"
#include "json_scan.h"

#include <cstring>

#include "kes/text.h"

namespace kes::tracking::json {
namespace {

// Nesting deeper than this in an unknown value is refused rather than risking the stack.
constexpr int max_depth = 256;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Each continuation byte carries six bits. For 0x20AC the three-byte case gives E2, 82, AC. The
// caller has already ruled out lone surrogates.
void append_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

// What follows the word is not examined. In "nullx" the word is consumed and the x then fails the
// caller's test for a comma, a closing bracket or the end.
bool Cursor::literal(std::string_view word) {
    skip_white_space();
    if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0)
        return false;
    p_ += word.size();
    return true;
}

// When the next value does not start with n, nothing but white space is consumed, so the caller
// can go on to read it as another type.
bool Cursor::take_null() { return peek('n') && literal("null"); }

bool Cursor::hex4(std::uint32_t& out) {
    if (end_ - p_ < 4) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        char c = *p_++;
        std::uint32_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
        else return false;
        out = out << 4 | digit;
    }
    return true;
}

bool Cursor::string(std::string& out) {
    if (!take('"')) return false;
    // Most texts hold no escapes: take them in one piece.
    std::size_t plain = plain_run(p_, end_);
    if (p_ + plain != end_ && p_[plain] == '"') {
        out.assign(p_, plain);
        p_ += plain + 1;
        return true;
    }
    out.clear();
    for (;;) {
        const char* start = p_;
        p_ += plain_run(p_, end_);
        // Gathers the high bits of all bytes seen, so the UTF-8 check runs only on chunks with
        // non-ASCII bytes. Chunks end at a quote or backslash, which never occurs inside a
        // multi-byte sequence, so valid characters are not split.
        unsigned char high_bits = 0;
        while (p_ != end_) {
            auto c = static_cast<unsigned char>(*p_);
            if (c == '"' || c == '\\') break;
            if (c < 0x20) return false;  // raw control characters are not allowed in JSON strings
            high_bits |= c;
            ++p_;
        }
        if (p_ == end_) return false;
        std::string_view chunk(start, static_cast<std::size_t>(p_ - start));
        if ((high_bits & 0x80) && !is_valid_utf8(chunk)) return false;
        out.append(chunk);
        // Steps over the byte that ended the chunk. A quote finishes the string; otherwise it was
        // a backslash and the next byte selects the escape.
        if (*p_++ == '"') return true;
        if (p_ == end_) return false;
        switch (*p_++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp;
                if (!hex4(cp)) return false;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return false;  // lone low surrogate
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low;
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                    p_ += 2;
                    if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                    // Joins the two halves, ten bits each. D83D and DE00 give 0x10000 + 0xF400 +
                    // 0x200 = 0x1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                append_utf8(out, cp);
                break;
            }
            default:
                return false;
        }
    }
}

bool Cursor::unsigned_integer(std::uint64_t& out) {
    skip_white_space();
    if (p_ == end_ || !is_digit(*p_)) return false;  // also refuses a sign
    std::uint64_t value = 0;
    if (*p_ == '0') {
        ++p_;
    } else {
        const char* start = p_;
        while (p_ != end_ && is_digit(*p_)) ++p_;
        // Up to 19 digits always fit; a 20th may overflow.
        if (p_ - start > 20) return false;
        // Both steps are checked because 20 digits may or may not fit: 18446744073709551615
        // passes, while the same number ending in 6 fails at the addition. The caller's variable
        // is written only after every check has passed.
        for (const char* d = start; d != p_; ++d) {
            if (__builtin_mul_overflow(value, 10u, &value) ||
                __builtin_add_overflow(value, static_cast<std::uint64_t>(*d - '0'), &value))
                return false;
        }
    }
    // A fraction or exponent (even "1.0" or "1e3") is not a whole-number integer here,
    // and a digit after a leading zero is not JSON.
    if (p_ != end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E' || is_digit(*p_))) return false;
    out = value;
    return true;
}

// Expects white space to be skipped already. A digit after a leading zero is left unread, so "01"
// stops at the 1 and the enclosing array, object or end test refuses it.
bool Cursor::skip_number() {
    if (p_ != end_ && *p_ == '-') ++p_;
    if (p_ == end_ || !is_digit(*p_)) return false;
    if (*p_ == '0') ++p_;
    else while (p_ != end_ && is_digit(*p_)) ++p_;
    if (p_ != end_ && *p_ == '.') {
        ++p_;
        if (p_ == end_ || !is_digit(*p_)) return false;
        while (p_ != end_ && is_digit(*p_)) ++p_;
    }
    if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ == end_ || !is_digit(*p_)) return false;
        while (p_ != end_ && is_digit(*p_)) ++p_;
    }
    return true;
}

// The depth grows by one per nested object or array, which bounds the recursion. Nested objects
// reuse the cursor's single key buffer, so a member callback must be done with its key before
// skipping or reading a value.
bool Cursor::skip_value(int depth) {
    if (depth > max_depth) return false;
    skip_white_space();
    if (p_ == end_) return false;
    switch (*p_) {
        case '{':
            return object([&](std::string_view) { return skip_value(depth + 1); });
        case '[':
            return array([&] { return skip_value(depth + 1); });
        case '"': {
            // The string is decoded in full although it is thrown away, so bad escapes and invalid
            // UTF-8 are refused in unknown members too.
            std::string ignored;
            return string(ignored);
        }
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        default: return skip_number();
    }
}

}  // namespace kes::tracking::json
