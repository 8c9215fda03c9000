#pragma once
// The portable part of start-up: where the activity store lives and the shared
// state the start-up hook registers.

#include <filesystem>
#include <memory>
#include <optional>

#include "kes/result.h"
#include "native_state.h"

namespace kes::desktop {

inline constexpr const char* bundle_identifier = "com.kestrum.desktop";
inline constexpr const char* store_file_name = "development-activity-v1.json";

// The store path under the platform's per-user data folder. Neither the folder
// nor the file is touched here; the first save creates both.
[[nodiscard]] Result<std::filesystem::path> store_path_in(const std::optional<std::filesystem::path>& user_data_dir);

// Loads the store into a fresh shared state. A store that cannot be loaded
// leaves an empty tracker and becomes the run's storage error.
[[nodiscard]] std::shared_ptr<NativeState> load_native_state(Client client, const std::filesystem::path& store_path);

}  // namespace kes::desktop
