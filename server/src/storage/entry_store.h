#pragma once
// Storage of time entries, scoped by workspace id. The services write entries
// through project_totals (services/project_totals.h), which keeps the stored
// project totals in step with them.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain/work.h"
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
    std::optional<OverageDecision> overage_decision;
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
    BillingModel model = BillingModel::Hourly;
};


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

// Puts the entries on an invoice, or (nullopt) releases them.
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


// Recomputes the overlap flag of each entry from the entries stored now.
void refresh_overlap(db::Connection& db, const std::string& workspace_id, const std::vector<std::string>& ids);

}  // namespace kes::server::store
