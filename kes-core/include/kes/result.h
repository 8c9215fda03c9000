#pragma once
// The one result type of the core: a value, or the user-facing message that
// explains why there is none. Messages are shown to users verbatim.

#include <expected>
#include <string>

namespace kes {

template <class T>
using Result = std::expected<T, std::string>;

// Shorthand for returning a failure: `return fail("Remote has no host");`
[[nodiscard]] inline std::unexpected<std::string> fail(std::string message) {
    return std::unexpected(std::move(message));
}

}  // namespace kes
