#pragma once
// The one way the program runs Git. Each call starts `git` from the search path
// with the repository's hooks, file-system monitor and pager switched off, no
// terminal prompts and no optional locks, discards Git's error output, and
// bounds the output (16 MiB) and the running time (5 seconds).
//
// Blocking: call it from a worker or the background observer, never from the
// user-interface thread. Calls share nothing and may run concurrently.

#include <filesystem>
#include <initializer_list>
#include <span>
#include <string>

#include "kes/result.h"

namespace kes {

// Git's standard output exactly as written (trailing line break included), or
// one of: "Git is not installed", "Git output unavailable", "Git output task
// failed", "Git metadata unavailable or exceeds the safe size limit." (Git
// failed, whatever the reason: its error output is never read), "Git output is
// not valid UTF-8", "Git metadata inspection timed out; tracking paused.".
// `folder` reaches Git byte for byte. Git is looked up on this process's PATH
// and gets this process's environment as it is at the call.
[[nodiscard]] Result<std::string> git(const std::filesystem::path& folder, std::span<const std::string> args);
[[nodiscard]] Result<std::string> git(const std::filesystem::path& folder, std::initializer_list<std::string> args);

}  // namespace kes
