#pragma once
// A consistent copy of a live database through SQLite's online backup: the
// copy is one snapshot of the source even while the server keeps writing (WAL
// readers never block writers). It is written beside `target` and renamed
// over it only when complete, so a failed backup never leaves a half file.

#include <filesystem>

#include "kes/result.h"

namespace kes::server::db {

[[nodiscard]] kes::Result<void> backup(const std::filesystem::path& source, const std::filesystem::path& target);

}  // namespace kes::server::db
