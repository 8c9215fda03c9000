/*
 * Stores prepaid hour buckets beside an append-only ledger of the seconds that moved them.
 * Constant column tables pair SQL column names with struct fields, and the same table supplies
 * both the SELECT list and the reader, so the two agree on order. A bucket starts at balance zero,
 * and append_ledger_row then adds a numbered ledger row and shifts the balance by the same amount.
 * The readers rely on that stored balance instead of summing the ledger, so a balance changed by
 * another path would mislead covering_buckets and expiring_buckets.
 */
#include "storage/bucket_store.h"

#include "db/columns.h"
#include "util/crypto.h"

namespace kes::server::store {
namespace {

// Serves the insert as well as the reads, so a column added here is both written and read back. As
// balance is in the list, insert_bucket has to reset it before binding.
constexpr db::Columns kBucketColumns{
    db::column("id", &BucketRow::id),
    db::column("project_id", &BucketRow::project_id),
    db::column("name", &BucketRow::name),
    db::column("purchased_seconds", &BucketRow::purchased_seconds),
    db::column("price", &BucketRow::price),
    db::column("expires_at", &BucketRow::expires_at),
    db::column("activated_at", &BucketRow::activated_at),
    db::column("invoice_id", &BucketRow::invoice_id),
    db::column("balance", &BucketRow::balance),
};

// The sequence column is left out: it exists only to sort by, and callers see it as the order of
// the returned rows.
constexpr db::Columns kLedgerColumns{
    db::column("id", &LedgerRow::id),
    db::column("bucket_id", &LedgerRow::bucket_id),
    db::column("kind", &LedgerRow::kind),
    db::column("seconds", &LedgerRow::seconds),
    db::column("reason", &LedgerRow::reason),
    db::column("time_entry_id", &LedgerRow::time_entry_id),
    db::column("created_at", &LedgerRow::created_at),
};

constexpr db::Columns kCoveringColumns{
    db::column("id", &billing::CoveringBucket::id),
    db::column("expires_at", &billing::CoveringBucket::expires_at),
    db::column("activated_at", &billing::CoveringBucket::activated_at),
    db::column("balance", &billing::CoveringBucket::balance),
};

constexpr db::Columns kCoverageColumns{
    db::column("bucket_id", &billing::CoverageRow::bucket_id),
    db::column("seconds", &billing::CoverageRow::seconds),
};

// The bucket's id column lands in bucket_id here, next to workspace_id, because these rows come
// from several workspaces at once.
constexpr db::Columns kExpiringColumns{
    db::column("workspace_id", &ExpiringBucket::workspace_id),
    db::column("id", &ExpiringBucket::bucket_id),
    db::column("expires_at", &ExpiringBucket::expires_at),
    db::column("balance", &ExpiringBucket::balance),
};

}  // namespace

std::string insert_bucket(db::Connection& db, const std::string& ws, const BucketRow& b, Seconds now) {
    // The two extra columns are bound ahead of the row's own values, so their order here must
    // match ws, now in the exec call.
    static const std::string sql = kBucketColumns.insert_sql("hour_buckets", "workspace_id, created_at");
    BucketRow row = b;
    // An id chosen by the caller is kept; only an empty one is replaced, and the return value
    // tells which id was stored.
    if (row.id.empty()) row.id = new_uuid();
    row.balance = 0;  // only ledger rows move it
    db.exec(sql, ws, now, kBucketColumns.values(row));
    return row.id;
}

// Replaces an earlier activation time without asking, and an unknown id or a foreign workspace
// changes no row and gives no signal.
void set_bucket_activated(db::Connection& db, const std::string& ws, const std::string& id, Seconds at) {
    db.exec("UPDATE hour_buckets SET activated_at = ? WHERE id = ? AND workspace_id = ?", at, id, ws);
}

void set_bucket_invoice(db::Connection& db, const std::string& ws, const std::string& id,
                        const std::optional<std::string>& invoice_id) {
    // An empty optional removes the link, so the same call both attaches and detaches an invoice.
    db.exec("UPDATE hour_buckets SET invoice_id = ? WHERE id = ? AND workspace_id = ?", invoice_id, id, ws);
}

std::optional<BucketRow> find_bucket(db::Connection& db, const std::string& ws, const std::string& id) {
    static const std::string sql =
        "SELECT " + kBucketColumns.list() + " FROM hour_buckets WHERE id = ? AND workspace_id = ?";
    auto cur = db.query(sql, id, ws);
    // A bucket of another workspace looks the same as a missing one.
    if (!cur.next()) return std::nullopt;
    return kBucketColumns.read(cur);
}

std::vector<BucketRow> list_buckets(db::Connection& db, const std::string& ws) {
    // Times are whole seconds, so buckets created together can tie; the id keeps their order
    // stable between calls.
    static const std::string sql =
        "SELECT " + kBucketColumns.list() + " FROM hour_buckets WHERE workspace_id = ? ORDER BY created_at, id";
    auto cur = db.query(sql, ws);
    return kBucketColumns.read_all(cur);
}

std::vector<billing::CoveringBucket> covering_buckets(db::Connection& db, const std::string& ws,
                                                      const std::string& project_id) {
    // Expiry is not tested and no order is promised. An expired bucket with hours left is still
    // returned, with its expires_at, for the caller to judge.
    static const std::string sql = "SELECT " + kCoveringColumns.list() +
                                   " FROM hour_buckets WHERE workspace_id = ? AND project_id = ? "
                                   "AND activated_at IS NOT NULL AND balance > 0";
    auto cur = db.query(sql, ws, project_id);
    return kCoveringColumns.read_all(cur);
}

void append_ledger_row(db::Connection& db, const std::string& ws, const LedgerRow& row, Seconds now) {
    // Without GROUP BY the aggregate yields exactly one row even for a bucket with no ledger,
    // where MAX is NULL and the first sequence becomes 0 + 1 = 1; after rows 1 to 3 the next is 4.
    // The bucket id is bound twice, once as a value and once for the WHERE. The time stored is
    // now, not row.created_at.
    db.exec("INSERT INTO bucket_ledger (id, workspace_id, bucket_id, sequence, kind, seconds, reason, time_entry_id, "
            "created_at) SELECT ?, ?, ?, COALESCE(MAX(sequence), 0) + 1, ?, ?, ?, ?, ? FROM bucket_ledger "
            "WHERE bucket_id = ?",
            row.id.empty() ? new_uuid() : row.id, ws, row.bucket_id, row.kind, row.seconds,
            row.reason, row.time_entry_id, now, row.bucket_id);
    // Seconds are added as signed, so a row that uses hours must carry a negative number: 36000
    // with a row of -5400 leaves 30600. This update matches on workspace while the insert above
    // does not, so ws must be the bucket's own.
    db.exec("UPDATE hour_buckets SET balance = balance + ? WHERE id = ? AND workspace_id = ?", row.seconds,
            row.bucket_id, ws);
}

std::vector<LedgerRow> bucket_ledger(db::Connection& db, const std::string& ws, const std::string& bucket_id) {
    // Sorted by sequence because several rows can share one created_at second.
    static const std::string sql = "SELECT " + kLedgerColumns.list() +
                                   " FROM bucket_ledger WHERE bucket_id = ? AND workspace_id = ? ORDER BY sequence";
    auto cur = db.query(sql, bucket_id, ws);
    return kLedgerColumns.read_all(cur);
}

std::vector<LedgerRow> workspace_ledger(db::Connection& db, const std::string& ws) {
    // Sequence numbers start again at 1 in each bucket, so bucket_id has to come first in the
    // sort.
    static const std::string sql = "SELECT " + kLedgerColumns.list() +
                                   " FROM bucket_ledger WHERE workspace_id = ? ORDER BY bucket_id, sequence";
    auto cur = db.query(sql, ws);
    return kLedgerColumns.read_all(cur);
}

std::vector<billing::CoverageRow> entry_coverage_rows(db::Connection& db, const std::string& ws,
                                                      const std::string& entry_id) {
    // An entry may draw on several buckets, and sequence counts within one bucket only, so
    // created_at leads. Sequence then settles rows of the same bucket written in the same second.
    static const std::string sql = "SELECT " + kCoverageColumns.list() +
                                   " FROM bucket_ledger WHERE time_entry_id = ? AND workspace_id = ? "
                                   "AND kind IN ('usage', 'reversal') ORDER BY created_at, sequence";
    auto cur = db.query(sql, entry_id, ws);
    return kCoverageColumns.read_all(cur);
}

std::vector<ExpiringBucket> expiring_buckets(db::Connection& db, Seconds now) {
    // A bucket without an expiry is left out because comparing NULL is not true, while one
    // expiring exactly at now is included. Once a ledger row brings the balance to zero, the
    // bucket no longer matches, so a repeated sweep passes it by.
    static const std::string sql =
        "SELECT " + kExpiringColumns.list() + " FROM hour_buckets WHERE expires_at <= ? AND balance > 0";
    auto cur = db.query(sql, now);
    return kExpiringColumns.read_all(cur);
}

}  // namespace kes::server::store
