/*
 * Keeps prepaid hours as signed ledger rows: grants and reversals add, usage and expiry subtract,
 * and adjustments go either way. Hours that arrive pass through the same steps: the row is
 * written, anything past its expiry is written off, and what remains goes to prepaid work still
 * waiting. The order matters, since each step reads what the one before has stored. Creating,
 * adjusting and the expiry run open their own transaction; funding and coverage changes join the
 * caller's, so they stand or fall with the payment or entry change that caused them.
 */
#include "services/buckets.h"

#include "services/project_totals.h"
#include "storage/entry_store.h"
#include "storage/work_store.h"
#include "storage/bucket_store.h"

namespace kes::server::buckets {
namespace {

using billing::LedgerKind;

void append(db::Connection& db, const std::string& ws, const std::string& bucket_id, LedgerKind kind,
            std::int64_t seconds, std::string reason, std::optional<std::string> entry_id, Seconds now) {
    store::LedgerRow row;
    row.bucket_id = bucket_id;
    row.kind = kind;
    row.seconds = seconds;
    row.reason = std::move(reason);
    row.time_entry_id = std::move(entry_id);
    store::append_ledger_row(db, ws, row, now);
}

// Hours that reach a bucket after its expiry (a reversal, a late grant) expire at once.
void settle_expiry(db::Connection& db, const std::string& ws, const std::string& bucket_id, Seconds now) {
    // The bucket is read again here because the balance must include the row the caller has just
    // appended.
    const auto bucket = store::find_bucket(db, ws, bucket_id);
    if (!bucket) return;
    const auto seconds = billing::expiring_seconds(bucket->expires_at, bucket->balance, now);
    if (seconds > 0) append(db, ws, bucket_id, LedgerKind::Expiry, -seconds, "Unused hours expired", std::nullopt, now);
}

// Prepaid time of the project that is still uncovered and undecided takes what
// its buckets just gained, oldest work first.
void cover_waiting_work(db::Connection& db, const std::string& ws, const std::string& project_id, Seconds now) {
    // Each entry is a copy, so the new coverage is added to it and then stored through
    // project_totals. If 5400 seconds are uncovered and the buckets yield 3600, the entry keeps
    // 1800 waiting; the next one then gets 0, which ends the loop.
    for (auto entry : store::waiting_prepaid_entries(db, ws, project_id)) {
        const std::int64_t uncovered = entry.ended_at - entry.started_at - entry.covered_seconds;
        const std::int64_t covered = cover_entry(db, ws, project_id, entry.id, uncovered, now);
        if (covered == 0) break;
        entry.covered_seconds += covered;
        project_totals::update_entry(db, ws, entry);
    }
}

}  // namespace

Outcome<std::string> create(db::Connection& db, const std::string& ws, const NewBucket& input, Seconds now) {
    db::Transaction tx(db);
    const auto project = store::find_project(db, ws, input.project_id);
    if (!project) return not_found("This project was not found.");
    if (project->model != BillingModel::Prepaid) return conflict("Hour buckets belong to prepaid projects.");
    // No ledger row is written yet: the purchased hours are only a figure on the bucket until
    // activate grants them.
    store::BucketRow bucket;
    bucket.project_id = input.project_id;
    bucket.name = input.name;
    bucket.purchased_seconds = input.seconds;
    bucket.price = input.price;
    bucket.expires_at = input.expires_at;
    auto id = store::insert_bucket(db, ws, bucket, now);
    tx.commit();
    return id;
}

Outcome<void> adjust(db::Connection& db, const std::string& ws, const std::string& id, std::int64_t seconds,
                     const std::string& reason, Seconds now) {
    db::Transaction tx(db);
    const auto bucket = store::find_bucket(db, ws, id);
    if (!bucket) return not_found("This hour bucket was not found.");
    // Checked against the balance read in this same transaction, before any row is written.
    if (auto ok = billing::check_adjustment(bucket->balance, seconds); !ok) return conflict(ok.error());
    append(db, ws, id, LedgerKind::Adjustment, seconds, reason, std::nullopt, now);
    // On a bucket already expired, with 3600 seconds left, adding 1800 is followed at once by an
    // expiry of 5400. This runs before waiting work is covered, so expired hours are not drawn.
    settle_expiry(db, ws, id, now);
    // Only added hours on a funded bucket can cover more work; an unfunded one waits for activate.
    if (seconds > 0 && bucket->activated_at) cover_waiting_work(db, ws, bucket->project_id, now);
    tx.commit();
    return {};
}

Outcome<std::vector<store::LedgerRow>> ledger(db::Connection& db, const std::string& ws, const std::string& id) {
    // One read transaction, so the check and the rows agree; an unknown bucket gives an error and
    // not an empty ledger.
    db::Transaction read(db, false);
    if (!store::find_bucket(db, ws, id)) return not_found("This hour bucket was not found.");
    return store::bucket_ledger(db, ws, id);
}

Outcome<void> activate(db::Connection& db, const std::string& ws, const std::string& id, Seconds now) {
    const auto bucket = store::find_bucket(db, ws, id);
    if (!bucket) return not_found("This hour bucket was not found.");
    // A repeated call succeeds without writing, so the purchased hours are granted only once.
    if (bucket->activated_at) return {};
    store::set_bucket_activated(db, ws, id, now);
    append(db, ws, id, LedgerKind::Grant, bucket->purchased_seconds, "Purchase paid", std::nullopt, now);
    settle_expiry(db, ws, id, now);
    cover_waiting_work(db, ws, bucket->project_id, now);
    return {};
}

void expire_due(db::Connection& db, Seconds now) {
    db::Transaction tx(db);
    // Writing off the full balance brings it to zero. All workspaces share this one transaction.
    for (const auto& bucket : store::expiring_buckets(db, now)) {
        append(db, bucket.workspace_id, bucket.bucket_id, LedgerKind::Expiry, -bucket.balance, "Unused hours expired",
               std::nullopt, now);
    }
    tx.commit();
}

// Writes the usage rows only. The caller must add the returned seconds to the entry's
// covered_seconds, as cover_waiting_work does; the result may be less than asked, and is 0 when
// nothing could be drawn.
std::int64_t cover_entry(db::Connection& db, const std::string& ws, const std::string& project_id,
                         const std::string& entry_id, std::int64_t seconds, Seconds now) {
    if (seconds <= 0) return 0;
    std::int64_t covered = 0;
    for (const auto& draw : billing::draw_coverage(store::covering_buckets(db, ws, project_id), seconds, now)) {
        append(db, ws, draw.bucket_id, LedgerKind::Usage, -draw.seconds, "Prepaid work", entry_id, now);
        covered += draw.seconds;
    }
    return covered;
}

void release_entry(db::Connection& db, const std::string& ws, const std::string& entry_id, const std::string& reason,
                   Seconds now) {
    const auto rows = store::entry_coverage_rows(db, ws, entry_id);
    for (const auto& held : billing::held_coverage(rows)) {
        append(db, ws, held.bucket_id, LedgerKind::Reversal, held.seconds, reason, entry_id, now);
        // Hours returned to an expired bucket would otherwise stay there as a usable balance.
        settle_expiry(db, ws, held.bucket_id, now);
    }
}

void move_coverage(db::Connection& db, const std::string& ws, const std::string& from_entry,
                   const std::string& to_entry, std::int64_t seconds, Seconds now) {
    const auto held = billing::held_coverage(store::entry_coverage_rows(db, ws, from_entry));
    for (const auto& draw : billing::coverage_to_move(held, seconds)) {
        // The two rows cancel out: moving 1800 writes +1800 for the old entry and -1800 for the
        // new one. Expiry is not settled in between, as an expired bucket would write off the
        // returned hours before the new entry took them.
        append(db, ws, draw.bucket_id, LedgerKind::Reversal, draw.seconds, "Work split", from_entry, now);
        append(db, ws, draw.bucket_id, LedgerKind::Usage, -draw.seconds, "Work split", to_entry, now);
    }
}

}  // namespace kes::server::buckets
