#pragma once
// Workspace settings, close progress, notifications and commit suggestions.

#include <string>

#include "domain.h"
#include "db/database.h"
#include "domain/workspace.h"

namespace kes::server::settings {

// Replaces the editable settings of workspace `ws`.
[[nodiscard]] Outcome<void> update(db::Connection& db, const std::string& ws, Workspace update);

struct CloseProgress {
    std::int64_t from_day = 0;  // days since the epoch
    std::int64_t to_day = 0;
    std::int64_t step = 0;  // 0 to 3
    std::string notes;
};
[[nodiscard]] Outcome<void> save_close(db::Connection& db, const std::string& ws, const CloseProgress& close,
                                       Seconds now);

// Hides a notification for a day.
[[nodiscard]] Outcome<void> snooze(db::Connection& db, const std::string& ws, const std::string& id, Seconds now);

[[nodiscard]] Outcome<void> set_suggestion_status(db::Connection& db, const std::string& ws, const std::string& id,
                                                  const std::string& status);

}  // namespace kes::server::settings
