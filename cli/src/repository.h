#pragma once
// The Git repository of the current folder, read through kes-core's Git runner.
// Blocking: Git runs for up to 5 seconds per command.

#include <filesystem>
#include <string>

#include "kes/result.h"

namespace kes::cli {

// The sanitised identity (host/owner/name) of the remote "origin" of the
// repository that holds `folder`; never a local path.
[[nodiscard]] Result<std::string> repository_identity(const std::filesystem::path& folder);

}  // namespace kes::cli
