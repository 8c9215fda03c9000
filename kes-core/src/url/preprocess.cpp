#include "url/preprocess.h"

namespace kes::url_detail {
namespace {

bool is_tab_or_newline(char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

// Length of the well-formed UTF-8 sequence at `i`, or 0 when it is malformed.
std::size_t valid_sequence_length(std::string_view s, std::size_t i) noexcept {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    }
    return length;
}

}  // namespace

std::string_view clean_input(std::string_view input, std::string& storage) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);

    bool clean = true;
    for (std::size_t i = 0; i < input.size() && clean;) {
        const char c = input[i];
        if (is_tab_or_newline(c)) clean = false;
        if (static_cast<unsigned char>(c) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = valid_sequence_length(input, i);
        if (length == 0) clean = false;
        i += length;
    }
    if (clean) return input;

    storage.clear();
    storage.reserve(input.size() + 8);
    for (std::size_t i = 0; i < input.size();) {
        const char c = input[i];
        if (is_tab_or_newline(c)) {
            ++i;
            continue;
        }
        const std::size_t length = valid_sequence_length(input, i);
        if (length == 0) {
            storage += "\xEF\xBF\xBD";
            ++i;
        } else {
            storage.append(input.substr(i, length));
            i += length;
        }
    }
    return storage;
}

}  // namespace kes::url_detail
