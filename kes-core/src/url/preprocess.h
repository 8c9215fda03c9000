#pragma once
// The parser's input clean-up: leading and trailing C0 controls and spaces are
// trimmed, tabs and newlines removed, and malformed UTF-8 replaced by U+FFFD
// as a browser's decoder would. Returns a view of `input` when nothing else
// changes, else of `storage`.

#include <string>
#include <string_view>

namespace kes::url_detail {

[[nodiscard]] std::string_view clean_input(std::string_view input, std::string& storage);

}  // namespace kes::url_detail
