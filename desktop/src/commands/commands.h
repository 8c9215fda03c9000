#pragma once
// The native command surface: every command the user interface can call, by name.

#include <vector>

#include "dispatcher.h"

namespace kes::desktop {

[[nodiscard]] std::vector<Command> all_commands();

// One group per file.
[[nodiscard]] std::vector<Command> window_commands();    // open_url, open_compact_timer
[[nodiscard]] std::vector<Command> tracking_commands();  // tracking_* without a picker

}  // namespace kes::desktop
