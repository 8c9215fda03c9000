#pragma once
// Storage of time entries and the workspace timer, scoped by workspace id.
// Every change of an entry goes through insert_entry, update_entry and
// delete_entry: they keep the stored project totals in step, inside the
// caller's transaction. Code that changes entries another way (or changes a
// workspace's rounding) must call rebuild_project_totals.

#include <optional>
#include <string>
#include <vector>

#include "billing/time_charge.h"
#include "db/database.h"
#include "util/time.h"

namespace kes::server::store {

struct EntryRow {
    std::string id;
    std::string project_id;
    std::optional<std::string> task_id;
    std::string description;
    std::string private_note;
    Seconds started_at = 0;
    Seconds ended_at = 0;
    bool billable = true;
    std::int64_t rate = 0;
    bool reviewed = false;
    bool overlap = false;
    std::optional<std::string> overage_decision;
    std::int64_t covered_seconds = 0;
    std::optional<std::string> invoice_id;
    std::int64_t version = 1;
};

// An entry with what the lists show beside it.
struct EntryView {
    EntryRow entry;
    std::string project_name;
    std::string client_name;
    std::string color;
    std::string model;
};

// The entry as its charge is figured; `model` is its project's.
[[nodiscard]] billing::TimeWork time_work(const EntryRow& e, std::string_view model);

std::string insert_entry(db::Connection& db, const std::string& workspace_id, const EntryRow& e, Seconds now);
// Writes every field and sets the stored version to e.version.
void update_entry(db::Connection& db, const std::string& workspace_id, const EntryRow& e);
void delete_entry(db::Connection& db, const std::string& workspace_id, const std::string& id);
[[nodiscard]] std::optional<EntryRow> find_entry(db::Connection& db, const std::string& workspace_id,
                                                 const std::string& id);
// The entries of the workspace among `ids`, in no set order; an id not found
// is left out. One query, however many ids.
[[nodiscard]] std::vector<EntryRow> find_entries(db::Connection& db, const std::string& workspace_id,
                                                 const std::vector<std::string>& ids);
// Ids of entries sharing any moment with [start, end), except `except_id`.
[[nodiscard]] std::vector<std::string> overlapping_entries(db::Connection& db, const std::string& workspace_id,
                                                           Seconds start, Seconds end, const std::string& except_id);
void mark_overlap(db::Connection& db, const std::string& workspace_id, const std::vector<std::string>& ids);
// Every entry of the workspace with its project and client, oldest first (then by id).
[[nodiscard]] std::vector<EntryView> all_entries(db::Connection& db, const std::string& workspace_id);
// Entries touching [from, to), newest first (then by id).
[[nodiscard]] std::vector<EntryRow> entries_for_period(db::Connection& db, const std::string& workspace_id,
                                                       Seconds from, Seconds to);

// Puts the entries on an invoice, or (nullopt) releases them, keeping the
// projects' unbilled value in step.
void set_entries_invoice(db::Connection& db, const std::string& workspace_id, const std::vector<EntryRow>& entries,
                         const std::optional<std::string>& invoice_id);
[[nodiscard]] std::vector<EntryRow> entries_on_invoice(db::Connection& db, const std::string& workspace_id,
                                                       const std::string& invoice_id);
// Billable, unbilled time of the project that is not fully covered and has no
// overage decision, oldest first: what new prepaid hours cover.
[[nodiscard]] std::vector<EntryRow> waiting_prepaid_entries(db::Connection& db, const std::string& workspace_id,
                                                            const std::string& project_id);
// Reviewed, billable time on no invoice, of any date, oldest first.
[[nodiscard]] std::vector<EntryRow> unbilled_reviewed_entries(db::Connection& db, const std::string& workspace_id);

struct ProjectTotals {
    std::string project_id;
    std::int64_t actual_seconds = 0;
    std::int64_t billable_seconds = 0;
    std::int64_t eligible_value = 0;  // unallocated hourly work, cents
};
// The stored lifetime totals of the workspace's projects that have entries.
[[nodiscard]] std::vector<ProjectTotals> project_totals(db::Connection& db, const std::string& workspace_id);
// Recomputes the workspace's project totals from its entries.
void rebuild_project_totals(db::Connection& db, const std::string& workspace_id);

struct TimerRow {
    std::string id;
    std::string project_id;
    std::optional<std::string> task_id;
    std::string description;
    bool billable = true;
    std::string state;  // "running", "paused" or "stopped"
    Seconds started_at = 0;
    std::optional<Seconds> segment_started_at;
    std::int64_t accumulated_seconds = 0;
    std::int64_t version = 0;
};

// A finished stretch of a timer's work, between a start or resume and a pause.
struct TimerSegmentRow {
    Seconds started_at = 0;
    Seconds ended_at = 0;
};

// The workspace's timer row, whatever its state.
[[nodiscard]] std::optional<TimerRow> find_timer(db::Connection& db, const std::string& workspace_id);
// Inserts or replaces the workspace's one timer row.
void save_timer(db::Connection& db, const std::string& workspace_id, const TimerRow& timer);
// The finished segments of the timer `timer_id`, oldest first.
[[nodiscard]] std::vector<TimerSegmentRow> timer_segments(db::Connection& db, const std::string& workspace_id,
                                                          const std::string& timer_id);
void add_timer_segment(db::Connection& db, const std::string& workspace_id, const std::string& timer_id,
                       const TimerSegmentRow& segment);
// Forgets the segments of every timer of the workspace (its work has been recorded).
void clear_timer_segments(db::Connection& db, const std::string& workspace_id);
// Recomputes the overlap flag of each entry from the entries stored now.
void refresh_overlap(db::Connection& db, const std::string& workspace_id, const std::vector<std::string>& ids);

}  // namespace kes::server::store
