#pragma once
// The platform's per-user application data folder (empty when it has none).

#include <filesystem>
#include <optional>

namespace kes::desktop {

[[nodiscard]] std::optional<std::filesystem::path> user_data_dir();

}  // namespace kes::desktop

namespace kes::desktop {

// The folder holding the UI build output that the program serves.
[[nodiscard]] std::filesystem::path ui_assets_dir();

// The window icon, installed beside the executable by the build.
[[nodiscard]] std::filesystem::path window_icon_file();

}  // namespace kes::desktop
