#pragma once
// Workspace settings, close progress, notifications and commit suggestions.

#include <string>

#include "http/api_error.h"
#include "storage/accounts_store.h"

namespace kes::server::settings {

// Replaces the editable settings of the workspace (`update.id` names it).
[[nodiscard]] Outcome<void> update(db::Connection& db, const store::WorkspaceRow& update);

[[nodiscard]] Outcome<void> save_close(db::Connection& db, const std::string& ws, std::int64_t from_day,
                                       std::int64_t to_day, std::int64_t step, const std::string& notes, Seconds now);

// Hides a notification for a day.
[[nodiscard]] Outcome<void> snooze(db::Connection& db, const std::string& ws, const std::string& id, Seconds now);

[[nodiscard]] Outcome<void> set_suggestion_status(db::Connection& db, const std::string& ws, const std::string& id,
                                                  const std::string& status);

}  // namespace kes::server::settings
