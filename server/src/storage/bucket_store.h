#pragma once
// Storage of prepaid hour buckets and their ledger, scoped by workspace id.
// Ledger rows are only ever appended, through append_ledger_row, which also
// keeps the bucket's stored balance (the sum of its rows) in step inside the
// caller's transaction.

#include <optional>
#include <string>
#include <vector>

#include "billing/hour_ledger.h"
#include "db/database.h"
#include "util/time.h"

namespace kes::server::store {

struct BucketRow {
    std::string id;
    std::string project_id;
    std::string name;
    std::int64_t purchased_seconds = 0;
    std::int64_t price = 0;
    std::optional<Seconds> expires_at;
    std::optional<Seconds> activated_at;  // funded: only then it covers work
    std::optional<std::string> invoice_id;  // the live invoice billing its purchase
    std::int64_t balance = 0;  // seconds; read only
};

// A ledger row is stored as the ledger keeps it.
using LedgerRow = billing::LedgerEntry;

std::string insert_bucket(db::Connection& db, const std::string& ws, const BucketRow& b, Seconds now);
void set_bucket_activated(db::Connection& db, const std::string& ws, const std::string& id, Seconds at);
void set_bucket_invoice(db::Connection& db, const std::string& ws, const std::string& id,
                        const std::optional<std::string>& invoice_id);
[[nodiscard]] std::optional<BucketRow> find_bucket(db::Connection& db, const std::string& ws, const std::string& id);
[[nodiscard]] std::vector<BucketRow> list_buckets(db::Connection& db, const std::string& ws);
// The project's funded buckets that still have a balance.
[[nodiscard]] std::vector<billing::CoveringBucket> covering_buckets(db::Connection& db, const std::string& ws,
                                                                    const std::string& project_id);

void append_ledger_row(db::Connection& db, const std::string& ws, const LedgerRow& row, Seconds now);
// In the order appended.
[[nodiscard]] std::vector<LedgerRow> bucket_ledger(db::Connection& db, const std::string& ws,
                                                   const std::string& bucket_id);
// Every ledger row of the workspace, bucket by bucket in the order appended.
[[nodiscard]] std::vector<LedgerRow> workspace_ledger(db::Connection& db, const std::string& ws);
// The usage and reversal rows of one entry, in the order appended.
[[nodiscard]] std::vector<billing::CoverageRow> entry_coverage_rows(db::Connection& db, const std::string& ws,
                                                                    const std::string& entry_id);

struct ExpiringBucket {
    std::string workspace_id;
    std::string bucket_id;
    std::optional<Seconds> expires_at;
    std::int64_t balance = 0;
};
// Buckets of every workspace whose expiry has come while hours remain.
[[nodiscard]] std::vector<ExpiringBucket> expiring_buckets(db::Connection& db, Seconds now);

}  // namespace kes::server::store
