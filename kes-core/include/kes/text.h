#pragma once
// UTF-8 text helpers shared by every module. Lengths that users see are counted
// in Unicode scalar values, never in bytes, and cuts never split a character.

#include <cstddef>
#include <string>
#include <string_view>

namespace kes {

// True when `text` is well-formed UTF-8 (no overlongs, surrogates or values past U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text) noexcept;

// `text` without leading and trailing characters that have the Unicode
// White_Space property. Expects valid UTF-8.
[[nodiscard]] std::string_view trim_white_space(std::string_view text) noexcept;

// `bytes` as well-formed UTF-8: each maximal malformed subsequence becomes one
// U+FFFD, as a browser's decoder reads it.
[[nodiscard]] std::string to_valid_utf8(std::string_view bytes);

// Number of scalar values in valid UTF-8 `text`.
[[nodiscard]] std::size_t scalar_count(std::string_view text) noexcept;

// The longest prefix of valid UTF-8 `text` holding at most `limit` scalar values.
[[nodiscard]] std::string_view first_scalars(std::string_view text, std::size_t limit) noexcept;

}  // namespace kes
