#pragma once
// Turning a response body into text: decoded by the character set that the
// Content-Type declares (UTF-8 when none, or when the label is unknown), with
// malformed sequences replaced by U+FFFD. A byte-order mark overrides the
// label. Pure; safe from any thread.

#include <string>
#include <string_view>

namespace kes {

// The value of the `charset` parameter of a Content-Type header value, without
// quotes; empty when there is none.
[[nodiscard]] std::string_view content_type_charset(std::string_view content_type) noexcept;

// The body as valid UTF-8 text.
[[nodiscard]] std::string decode_response_text(std::string_view body, std::string_view content_type);

}  // namespace kes
