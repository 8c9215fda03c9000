#pragma once
// Reading the process environment: KESTRUM_API_URL, KESTRUM_APP_URL,
// KESTRUM_TOKEN and KESTRUM_CA_FILE.

#include <cstdlib>
#include <optional>
#include <string>

#include "kes/text.h"

namespace kes {

// The variable's value; nothing when it is unset or not valid UTF-8.
[[nodiscard]] inline std::optional<std::string> environment_text(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace kes
