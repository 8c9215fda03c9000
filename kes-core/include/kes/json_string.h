#pragma once
// JSON string literals for the hand-written JSON writers (the activity store and
// the server's replies). Pure; safe from any thread.

#include <string>
#include <string_view>

namespace kes {

// Appends `text`, which must be valid UTF-8, to `out` as a JSON string literal:
// quote, backslash and control characters escaped, everything else as it is.
void append_json_string(std::string& out, std::string_view text);

}  // namespace kes
