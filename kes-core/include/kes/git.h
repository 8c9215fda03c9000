#pragma once
// The one way the program runs Git. Each call starts `git` from the search path
// with the repository's hooks, file-system monitor and pager switched off, no
// terminal prompts and no optional locks, discards Git's error output, and
// bounds the output (16 MiB) and the running time (5 seconds).
//
// Blocking: call it from a worker or the background observer, never from the
// user-interface thread. Calls share nothing and may run concurrently.

#include <filesystem>
#include <span>
#include <string>

#include "kes/result.h"

namespace kes {

// Git's standard output exactly as written, or one of the runner's messages.
[[nodiscard]] Result<std::string> git(const std::filesystem::path& folder, std::span<const std::string> args);
[[nodiscard]] Result<std::string> git(const std::filesystem::path& folder, std::initializer_list<std::string> args);

}  // namespace kes
