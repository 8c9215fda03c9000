#pragma once
// Entries are written through here: each write keeps its project's stored
// lifetime totals in step, inside the caller's transaction. Code that changes
// entries another way (seeding, a workspace's new rounding) calls rebuild.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "billing/time_charge.h"
#include "db/database.h"
#include "storage/entry_store.h"
#include "util/time.h"

namespace kes::server::project_totals {

// The entry as its charge is figured; `model` is its project's.
[[nodiscard]] billing::TimeWork time_work(const store::EntryRow& e, BillingModel model);

// Stores a new entry (a fresh id when it has none) and returns its id.
std::string insert_entry(db::Connection& db, const std::string& ws, const store::EntryRow& e, Seconds now);
// Writes every field but the invoice link and sets the stored version to e.version.
void update_entry(db::Connection& db, const std::string& ws, const store::EntryRow& e);
void delete_entry(db::Connection& db, const std::string& ws, const std::string& id);
// Puts the entries on an invoice, or (nullopt) releases them; only their projects' unbilled value moves.
void set_entries_invoice(db::Connection& db, const std::string& ws, const std::vector<store::EntryRow>& entries,
                         const std::optional<std::string>& invoice_id);
// Recomputes the workspace's project totals from its entries.
void rebuild(db::Connection& db, const std::string& ws);

}  // namespace kes::server::project_totals
