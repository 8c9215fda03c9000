#pragma once
// Reduces a Git remote (URL, scp-style address) to a repository identity
// "host/owner/name" with no scheme, credentials, port or ".git". Local paths are
// refused so they are never uploaded. Pure: no I/O, no state.

#include <string>
#include <string_view>

#include "kes/result.h"

namespace kes {

[[nodiscard]] Result<std::string> sanitize_remote(std::string_view remote);

}  // namespace kes
