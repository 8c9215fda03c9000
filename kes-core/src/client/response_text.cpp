/*
 * Turns the raw bytes of an HTTP response into UTF-8 text. decode_response_text looks for a
 * byte-order mark first, then for the charset parameter of the content type, and otherwise treats
 * the body as UTF-8. The charset label is lowercased and sorted into a family: windows-1252 is
 * decoded with a table here, while UTF-16 and other plain labels go through iconv. Callers get no
 * error for undecodable input; it turns into replacement characters or goes through to_valid_utf8.
 */
#include "kes/response_text.h"

#include <algorithm>
#include <array>
#include <optional>
#include <cerrno>
#include <iconv.h>

#include "kes/text.h"

namespace kes {
namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

bool is_http_space(char c) noexcept { return c == ' ' || c == '\t'; }

std::string_view trim_http_space(std::string_view text) noexcept {
    while (!text.empty() && is_http_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_http_space(text.back())) text.remove_suffix(1);
    return text;
}

// Folds ASCII letters only and ignores the locale, so label matching gives the same result
// everywhere.
char ascii_lower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equals_ignoring_case(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    return true;
}

// Has no four-byte form, so `c` must stay below 0x10000. Its one caller passes single bytes or
// char16_t table entries, which keeps that rule. For example, 0x20AC becomes E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// windows-1252 as browsers decode it (every byte maps, unlike iconv's table),
// which is also what browsers use for the ASCII and Latin-1 labels.
std::string decode_windows_1252(std::string_view bytes) {
    // Indexed by byte minus 0x80. Bytes outside 0x80 to 0x9F equal their own code point and need
    // no entry.
    static constexpr std::array<char16_t, 32> high = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    std::string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        // Byte 0x80 takes entry 0, which is 0x20AC; byte 0xE9 lies outside the table and becomes
        // U+00E9, written as C3 A9.
        append_utf8(out, (b >= 0x80 && b < 0xA0) ? char32_t(high[b - 0x80]) : char32_t(b));
    }
    return out;
}

// Decodes with iconv; nothing when iconv does not know `encoding`.
std::optional<std::string> decode_with_iconv(std::string_view bytes, const std::string& encoding,
                                             std::size_t unit) {
    iconv_t cd = ::iconv_open("UTF-8", encoding.c_str());
    // An unknown name gives nothing, so that the caller can fall back; malformed input still gives
    // text.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.reserve(bytes.size());
    std::array<char, 4096> buffer{};
    char* in = const_cast<char*>(bytes.data());
    std::size_t in_left = bytes.size();
    // iconv advances `in` and `in_left` itself, so each pass resumes where the last one stopped
    // and starts with an empty buffer.
    while (in_left > 0) {
        char* o = buffer.data();
        std::size_t o_left = buffer.size();
        std::size_t r = ::iconv(cd, &in, &in_left, &o, &o_left);
        // iconv may have converted part of the input before it failed, so its output is kept
        // whatever `r` says.
        out.append(buffer.data(), static_cast<std::size_t>(o - buffer.data()));
        if (r != static_cast<std::size_t>(-1)) continue;
        // The buffer was full, which says nothing against the input.
        if (errno == E2BIG) continue;
        out += replacement;
        if (errno != EILSEQ) break;  // cut short at the end, or worse
        // Skips one whole code unit, so that UTF-16 input stays aligned on two bytes after an
        // error. The minimum covers a remainder shorter than a unit.
        std::size_t skip = std::min(unit, in_left);
        in += skip;
        in_left -= skip;
    }
    // With null input, iconv writes out whatever a stateful conversion still holds back; without
    // this call the last characters could be lost.
    char* o = buffer.data();
    std::size_t o_left = buffer.size();
    ::iconv(cd, nullptr, nullptr, &o, &o_left);
    out.append(buffer.data(), static_cast<std::size_t>(o - buffer.data()));
    ::iconv_close(cd);
    return is_valid_utf8(out) ? out : to_valid_utf8(out);
}

// When iconv does not know the encoding, the undecoded bytes go through to_valid_utf8 instead.
std::string decode_utf16(std::string_view bytes, const char* encoding) {
    auto text = decode_with_iconv(bytes, encoding, 2);
    return text ? *std::move(text) : to_valid_utf8(bytes);
}

enum class Family { utf8, windows_1252, utf16le, utf16be, other };

// Compares exactly, so `label` must already be trimmed and lowercase. A bare "utf-16" counts as
// little-endian, and an empty label falls to `other`.
Family family_of(std::string_view label) noexcept {
    static constexpr std::string_view utf8[] = {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
                                                "utf-8", "utf8", "x-unicode20utf8"};
    static constexpr std::string_view latin[] = {
        "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
        "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii",
        "windows-1252", "x-cp1252"};
    static constexpr std::string_view le[] = {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode",
                                              "unicodefeff", "utf-16", "utf-16le"};
    static constexpr std::string_view be[] = {"unicodefffe", "utf-16be"};
    for (auto l : utf8) if (label == l) return Family::utf8;
    for (auto l : latin) if (label == l) return Family::windows_1252;
    for (auto l : le) if (label == l) return Family::utf16le;
    for (auto l : be) if (label == l) return Family::utf16be;
    return Family::other;
}

// Only plain encoding names reach iconv, never its "//" modifiers.
bool is_plain_label(std::string_view label) noexcept {
    // An empty label means that no charset was given; refusing it leads decode_response_text to
    // its UTF-8 fallback.
    if (label.empty() || label.size() > 40) return false;
    for (char c : label) {
        bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == ':';
        if (!ok) return false;
    }
    return true;
}

}  // namespace

// Walks the parameters after the first ';' and returns the first charset value, or an empty view
// if there is none. The result points into `content_type` and must not outlive it. Both
// `text/html; Charset="utf-8"` and `text/html; charset=utf-8` give utf-8.
std::string_view content_type_charset(std::string_view content_type) noexcept {
    constexpr auto npos = std::string_view::npos;
    std::size_t pos = content_type.find(';');
    while (pos != npos) {
        ++pos;
        std::size_t equals = content_type.find_first_of("=;", pos);
        if (equals == npos) return {};
        // A parameter without '=' is passed over: in "a/b; x; charset=utf-8" the ';' after x is
        // found before the '='.
        if (content_type[equals] == ';') {
            pos = equals;
            continue;
        }
        std::string_view name = trim_http_space(content_type.substr(pos, equals - pos));
        std::size_t start = equals + 1;
        std::string_view value;
        if (start < content_type.size() && content_type[start] == '"') {
            // A ';' inside quotes belongs to the value, so the next parameter is sought only after
            // the closing quote. An unclosed quote takes the rest of the text and ends the loop.
            std::size_t close = content_type.find('"', start + 1);
            value = content_type.substr(start + 1, (close == npos ? content_type.size() : close) - start - 1);
            pos = close == npos ? npos : content_type.find(';', close);
        } else {
            pos = content_type.find(';', start);
            // With nothing after '=', `start` equals the size, for which substr gives an empty
            // view and does not throw.
            value = trim_http_space(content_type.substr(start, pos == npos ? npos : pos - start));
        }
        if (equals_ignoring_case(name, "charset")) return value;
    }
    return {};
}


std::string decode_response_text(std::string_view body, std::string_view content_type) {
    // A byte-order mark decides the encoding whatever the header says.
    if (body.starts_with("\xEF\xBB\xBF")) return to_valid_utf8(body.substr(3));
    if (body.starts_with("\xFF\xFE")) return decode_utf16(body.substr(2), "UTF-16LE");
    if (body.starts_with("\xFE\xFF")) return decode_utf16(body.substr(2), "UTF-16BE");

    // A quoted value comes back untrimmed, hence the trim here. Lowercasing must come before
    // family_of and is_plain_label, which accept lowercase only.
    std::string label(trim_http_space(content_type_charset(content_type)));
    for (char& c : label) c = ascii_lower(c);
    switch (family_of(label)) {
        case Family::utf8: return to_valid_utf8(body);
        case Family::windows_1252: return decode_windows_1252(body);
        case Family::utf16le: return decode_utf16(body, "UTF-16LE");
        case Family::utf16be: return decode_utf16(body, "UTF-16BE");
        case Family::other: break;
    }
    // The width of a code unit is not known for these encodings, so recovery after a bad sequence
    // moves on by one byte.
    if (is_plain_label(label)) {
        if (auto text = decode_with_iconv(body, label, 1)) return *std::move(text);
    }
    return to_valid_utf8(body);
}

}  // namespace kes
