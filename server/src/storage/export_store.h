#pragma once
// Rows for the CSV exports, scoped by workspace id, in a stable order.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "storage/entry_store.h"

namespace kes::server::store {

// Every entry of the workspace, oldest first, with its project and client.
[[nodiscard]] std::vector<EntryView> all_entries(db::Connection& db, const std::string& ws);

}  // namespace kes::server::store
