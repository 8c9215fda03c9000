#pragma once
// The embedded engine: one SQLite file in write-ahead-log mode.

#include <filesystem>
#include <memory>

#include "db/engine.h"

namespace kes::server::db {

[[nodiscard]] std::unique_ptr<Session> open_sqlite(const std::filesystem::path& file);

}  // namespace kes::server::db
