/*
 * Prepares raw text for the parser, copying into the caller's storage only when bytes inside the
 * trimmed text must change. The result is valid only while both arguments' buffers live.
 */
#include "url/preprocess.h"

#include "kes/text.h"

namespace kes::url_detail {
namespace {

bool is_tab_or_newline(char c) noexcept { return c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string_view clean_input(std::string_view input, std::string& storage) {
    while (!input.empty() && static_cast<unsigned char>(input.front()) <= 0x20) input.remove_prefix(1);
    while (!input.empty() && static_cast<unsigned char>(input.back()) <= 0x20) input.remove_suffix(1);

    const bool has_tab_or_newline = input.find_first_of("\t\n\r") != std::string_view::npos;
    const bool valid = is_valid_utf8(input);
    if (!has_tab_or_newline && valid) return input;

    // Kept in a named variable because `text` views it during the copy below.
    std::string decoded = valid ? std::string() : to_valid_utf8(input);
    std::string_view text = valid ? input : std::string_view(decoded);
    storage.clear();
    storage.reserve(text.size());
    for (char c : text) {
        if (!is_tab_or_newline(c)) storage += c;
    }
    return storage;
}

}  // namespace kes::url_detail
