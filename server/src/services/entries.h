#pragma once
// Rules for time entries: creation with overlap detection, review, correction,
// deletion of unbilled work, splitting and overage decisions. An entry on an
// invoice is locked. Each call runs in its own transaction.

#include <optional>
#include <string>
#include <vector>

#include "domain.h"
#include "domain/work.h"
#include "db/database.h"

namespace kes::server::entries {

// The most one entry holds, as the manual dialog allows: a week.
inline constexpr Seconds kMaxEntrySeconds = 168 * 3600;
inline constexpr const char* kEntryTooLong = "One entry can hold at most 168 hours. Split longer work into entries.";


struct NewEntry {
    std::string project_id;
    std::optional<std::string> task_id;
    std::string description;
    std::string private_note;
    Seconds started_at = 0;
    Seconds ended_at = 0;
    bool billable = true;
    std::optional<std::int64_t> rate_override;
    bool acknowledge_overlap = false;
    bool reviewed = false;
};

// Creates the entry; refuses unacknowledged overlap. Runs inside the caller's
// transaction when `own_transaction` is false.
[[nodiscard]] Outcome<std::string> create(db::Connection& db, const std::string& ws, const NewEntry& input, Seconds now,
                                          bool own_transaction = true);

struct EntryChange {
    std::int64_t version = 0;
    std::optional<std::string> description;
    std::optional<bool> reviewed;
    bool remove = false;
    std::optional<OverageDecision> overage_decision;
    std::optional<std::int64_t> split_seconds;
    std::optional<Seconds> started_at;
    std::optional<Seconds> ended_at;
    std::optional<bool> billable;
    bool acknowledge_overlap = false;
};

struct ChangeResult {
    bool deleted = false;
    std::optional<std::string> new_entry_id;  // the second half of a split
};
[[nodiscard]] Outcome<ChangeResult> change(db::Connection& db, const std::string& ws, const std::string& id,
                                           const EntryChange& input, Seconds now);

// One entry of a bulk review, with the version it was seen at.
struct SeenEntry {
    std::string id;
    std::int64_t version = 0;
};
// Marks every listed entry reviewed in one transaction, or none: each must
// still be at its version, off any invoice and described.
[[nodiscard]] Outcome<std::size_t> review_all(db::Connection& db, const std::string& ws,
                                              const std::vector<SeenEntry>& seen);

// The hourly rate an entry on `project_id` takes: the project's, else its client's default, else the workspace's.
[[nodiscard]] std::int64_t rate_for_project(db::Connection& db, const std::string& ws, const std::string& project_id);

}  // namespace kes::server::entries
