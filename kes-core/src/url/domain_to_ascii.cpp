// Domain to ASCII: plain ASCII labels without the punycode prefix only need
// lower-casing (the standard allows this shortcut); every other label goes
// through libidn2's UTS #46 processing.
#include "url/host.h"

#include <idn2.h>

#include <cstdlib>
#include <memory>

#include "kes/text.h"

namespace kes::url_detail {
namespace {

bool is_forbidden_domain_code_point(unsigned char c) noexcept {
    if (c <= 0x1F || c == 0x7F) return true;
    switch (c) {
        case ' ': case '#': case '%': case '/': case ':': case '<': case '>': case '?':
        case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

bool starts_with_ace_prefix(std::string_view label) noexcept {
    return label.size() >= 4 && (label[0] == 'x' || label[0] == 'X') && (label[1] == 'n' || label[1] == 'N') &&
           label[2] == '-' && label[3] == '-';
}

bool is_ascii(std::string_view text) noexcept {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// The characters that transitional and non-transitional processing treat
// differently (sharp s, final sigma, ZWNJ, ZWJ) and capital sharp s, whose
// mapping changed between Unicode versions.
bool has_deviation_character(std::string_view label) noexcept {
    return label.find("\xC3\x9F") != std::string_view::npos || label.find("\xCF\x82") != std::string_view::npos ||
           label.find("\xE2\x80\x8C") != std::string_view::npos || label.find("\xE2\x80\x8D") != std::string_view::npos ||
           label.find("\xE1\xBA\x9E") != std::string_view::npos;
}

int idn2_convert(const std::string& label, int flags, std::string& out) {
    char* output = nullptr;
    const int rc = idn2_to_ascii_8z(label.c_str(), &output, flags);
    const std::unique_ptr<char, decltype(&idn2_free)> owned(output, &idn2_free);
    if (rc == IDN2_OK && output != nullptr) out += output;
    return rc;
}

// UTS #46 ToASCII of one label (it may still map to several, e.g. through
// U+3002). libidn2's non-transitional mode also applies IDNA2008's stricter
// repertoire, refusing symbols UTS #46 accepts; its transitional mode checks
// the UTS #46 repertoire and differs only in the deviation characters, so it
// answers for labels without them.
// Known gaps of libidn2 against the standard's flags, where we refuse a host
// a browser accepts: non-ASCII labels with "--" in the third and fourth place
// or a leading or trailing hyphen (CheckHyphens is always on), and labels
// whose punycode form exceeds 63 bytes (VerifyDnsLength is always on).
bool append_label_to_ascii(std::string& out, std::string_view label) {
    if (!is_valid_utf8(label) || label.find('\0') != std::string_view::npos) return false;
    const std::string input(label);
    int rc = idn2_convert(input, IDN2_NONTRANSITIONAL, out);
    if (rc == IDN2_DISALLOWED && !has_deviation_character(label)) rc = idn2_convert(input, IDN2_TRANSITIONAL, out);
    return rc == IDN2_OK;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
    std::string result;
    result.reserve(domain.size());
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = domain.find('.', start);
        const std::string_view label = domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (is_ascii(label) && !starts_with_ace_prefix(label)) {
            // Plain ASCII labels only need lower-casing (the standard's own shortcut).
            for (const char c : label) result.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c);
        } else if (!append_label_to_ascii(result, label)) {
            return std::nullopt;
        }
        if (dot == std::string_view::npos) break;
        result.push_back('.');
        start = dot + 1;
    }
    if (result.empty()) return std::nullopt;
    for (const char c : result) {
        if (is_forbidden_domain_code_point(static_cast<unsigned char>(c))) return std::nullopt;
    }
    return result;
}

}  // namespace kes::url_detail
