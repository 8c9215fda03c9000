#pragma once
// Finding repositories under a workspace folder and reading a new record for
// one. Git runs through `kes::git` (blocking, bounded by its time limit). These
// functions share no state and may run on any thread; none touches a tracker.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "kes/result.h"
#include "kes/tracking/records.h"

namespace kes::tracking {

// The canonical top-level folder of the Git working tree holding `folder`.
[[nodiscard]] Result<std::filesystem::path> root(const std::filesystem::path& folder);

// "device:inode" of `path` (links followed), or the path as text when it cannot be inspected.
[[nodiscard]] std::string file_id(const std::filesystem::path& path);

// True when a repository-relative path ("/"-separated) or a folder name is never
// observed or searched: build output, dependencies, Git's own folder, lock and log files.
[[nodiscard]] bool ignored(std::string_view path) noexcept;

// True for a folder name whose contents `ignored` always excludes (the name
// rules only: a folder named "app.log" still holds observed files).
[[nodiscard]] bool ignored_folder(std::string_view name) noexcept;

// Bounds of one search below a workspace folder.
struct DiscoveryLimits {
    std::size_t visits = 2000;  // folders looked at
    std::size_t results = 100;  // repositories found
    std::size_t depth = 4;      // folders this deep are checked but not listed
};

// Repository top-level folders below `workspace`, canonical, sorted and unique.
// Linked folders, dot-named and ignored folders and repositories' own trees are
// never entered.
[[nodiscard]] Result<std::vector<std::filesystem::path>> discover(const std::filesystem::path& workspace,
                                                                  const DiscoveryLimits& limits = {});

// A new record (mode "manual", not linked) for the repository holding `path`.
[[nodiscard]] Result<Repository> inspect(const std::filesystem::path& path, std::string_view workspace_id);

}  // namespace kes::tracking
