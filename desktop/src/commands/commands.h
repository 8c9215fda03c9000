#pragma once
// The native command surface: every command the user interface can call, by name.

#include <vector>

#include "dispatcher.h"

namespace kes::desktop {

[[nodiscard]] std::vector<Command> all_commands();

// One group per file.
[[nodiscard]] std::vector<Command> window_commands();    // open_url, open_compact_timer
[[nodiscard]] std::vector<Command> tracking_commands();   // tracking_* without a picker
[[nodiscard]] std::vector<Command> discovery_commands();  // tracking_discover
[[nodiscard]] std::vector<Command> git_commands();        // select_repository, git_preview
[[nodiscard]] std::vector<Command> workspace_commands();  // api_request, connect_device, demo_login, sign_out, export_csv, export_pdf

}  // namespace kes::desktop
