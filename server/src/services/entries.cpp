/*
 * Creates, corrects, splits, deletes and reviews time entries while keeping three things in step
 * with them: prepaid coverage drawn from buckets, project totals, and the overlap flags of
 * neighbouring entries. Changes follow one pattern: check the version and the invoice lock,
 * release coverage, alter the row, cover it again, store it, then refresh neighbours. An error
 * return leaves the transaction uncommitted, so coverage already released comes back with the
 * rollback.
 */
#include "services/entries.h"

#include "services/buckets.h"
#include "services/project_totals.h"
#include "services/worked_time.h"
#include "services/work.h"
#include "storage/accounts_store.h"
#include "storage/entry_store.h"
#include "storage/work_store.h"
#include "util/crypto.h"

namespace kes::server::entries {
namespace {

// Exactly 168 hours (604800 seconds) passes and one second more is refused; an empty interval is
// refused too.
Outcome<void> check_interval(Seconds start, Seconds end) {
    if (end <= start) return invalid("The end must be after the start.");
    if (end - start > kMaxEntrySeconds) return invalid(kEntryTooLong);
    return {};
}

const char* kOverlapMessage =
    "This time overlaps another entry. Review it, or confirm that you want to keep the overlapping time.";

// Billable prepaid work draws its coverage from the project's funded buckets.
void cover(db::Connection& db, const std::string& ws, std::optional<BillingModel> model, store::EntryRow& e,
           Seconds now) {
    // A missing model, as when the project was not found, counts as not prepaid.
    if (model != BillingModel::Prepaid || !e.billable) return;
    // Asks for the uncovered remainder alone: an hour's entry already holding 600 seconds requests
    // 3000. Whatever the buckets cannot give stays uncovered.
    e.covered_seconds +=
        buckets::cover_entry(db, ws, e.project_id, e.id, e.ended_at - e.started_at - e.covered_seconds, now);
}

// Gives back what the entry holds before its time, billability or existence changes.
void uncover(db::Connection& db, const std::string& ws, store::EntryRow& e, const char* reason, Seconds now) {
    if (e.covered_seconds == 0) return;
    buckets::release_entry(db, ws, e.id, reason, now);
    // Must be zeroed with the release, or a following cover would ask for too little.
    e.covered_seconds = 0;
}

}  // namespace

std::int64_t rate_for_project(db::Connection& db, const std::string& ws, const std::string& project_id) {
    const auto project = store::find_project(db, ws, project_id);
    // Tests whether a rate is present, not its size, so a project rate of 0 wins over the client's
    // default.
    if (project && project->rate) return *project->rate;
    if (project) {
        const auto client = store::find_client(db, ws, project->client_id);
        if (client && client->default_rate) return *client->default_rate;
    }
    const auto workspace = store::find_workspace(db, ws);
    return workspace ? workspace->default_rate : 0;
}

Outcome<std::string> create(db::Connection& db, const std::string& ws, const NewEntry& input, Seconds now,
                            bool own_transaction) {
    if (auto ok = check_interval(input.started_at, input.ended_at); !ok) return std::unexpected(ok.error());
    std::optional<db::Transaction> tx;
    // Without its own transaction, an error return leaves the rollback to the caller.
    if (own_transaction) tx.emplace(db);
    auto project = work::project_for_new_work(db, ws, input.project_id, input.task_id);
    if (!project) return std::unexpected(project.error());
    const auto overlaps = store::overlapping_entries(db, ws, input.started_at, input.ended_at, "");
    if (!overlaps.empty() && !input.acknowledge_overlap) return api_error(409, "OVERLAP", kOverlapMessage);
    store::EntryRow e;
    e.project_id = input.project_id;
    e.task_id = input.task_id;
    e.description = input.description;
    e.private_note = input.private_note;
    e.started_at = input.started_at;
    e.ended_at = input.ended_at;
    e.billable = input.billable;
    // The rate is stored on the entry, and an override of 0 counts as given.
    e.rate = input.rate_override ? *input.rate_override : rate_for_project(db, ws, input.project_id);
    e.reviewed = input.reviewed;
    e.overlap = !overlaps.empty();
    // The id is needed before cover, which draws the buckets' time in its name; the row is then
    // inserted with its coverage already set.
    e.id = new_uuid();
    cover(db, ws, project->model, e, now);
    auto id = project_totals::insert_entry(db, ws, e, now);
    // The entries it overlaps get flagged as well, so both sides show the conflict.
    store::mark_overlap(db, ws, overlaps);
    if (tx) tx->commit();
    return id;
}

Outcome<ChangeResult> change(db::Connection& db, const std::string& ws, const std::string& id,
                             const EntryChange& input, Seconds now) {
    db::Transaction tx(db);
    auto entry = store::find_entry(db, ws, id);
    if (!entry) return not_found("This entry was not found.");
    // Refuses a change based on an older copy; successful edits below raise the version by one.
    if (entry->version != input.version) return changed_elsewhere("entry");
    if (entry->invoice_id) {
        return api_error(409, "ENTRY_LOCKED", "This entry is on an invoice and can no longer change.");
    }
    const auto project = store::find_project(db, ws, entry->project_id);
    const auto model = project ? std::optional(project->model) : std::nullopt;
    ChangeResult result;
    // Removal takes precedence over a split, and a split over the field edits below: the other
    // fields of such a request are ignored.
    if (input.remove) {
        // Collected while the entry still exists, then refreshed after its deletion, when some may
        // no longer overlap anything.
        const auto neighbours = store::overlapping_entries(db, ws, entry->started_at, entry->ended_at, id);
        uncover(db, ws, *entry, "Work removed", now);
        project_totals::delete_entry(db, ws, id);
        store::refresh_overlap(db, ws, neighbours);
        tx.commit();
        result.deleted = true;
        return result;
    }
    if (input.split_seconds) {
        // The split is an offset from the start: an entry from 1000 to 4600 split at 1800 becomes
        // 1000 to 2800 and 2800 to 4600.
        const Seconds at = entry->started_at + *input.split_seconds;
        if (at >= entry->ended_at) return invalid("Split the entry at a moment before its end.");
        // The coverage already held is divided, never drawn again: the earlier part keeps what it can.
        const auto [earlier, later] =
            split_coverage(entry->covered_seconds, *input.split_seconds, entry->ended_at - entry->started_at);
        // Copied before the first half is shortened, so the second keeps the original end, rate
        // and remaining fields.
        store::EntryRow second = *entry;
        second.id = new_uuid();
        second.started_at = at;
        second.covered_seconds = later;
        second.version = 1;
        entry->ended_at = at;
        entry->covered_seconds = earlier;
        entry->version += 1;
        project_totals::update_entry(db, ws, *entry);
        result.new_entry_id = project_totals::insert_entry(db, ws, second, now);
        // Moves the buckets' side of the coverage to match the covered_seconds set on both halves;
        // skipped when the later half holds none.
        if (later > 0) buckets::move_coverage(db, ws, entry->id, second.id, later, now);
        // Spans the whole original interval, so both halves and their neighbours have their flags
        // worked out again.
        auto touched = store::overlapping_entries(db, ws, entry->started_at, second.ended_at, "");
        store::refresh_overlap(db, ws, touched);
        tx.commit();
        return result;
    }
    std::vector<std::string> former_neighbours;
    if (input.description) entry->description = *input.description;
    if (input.reviewed) entry->reviewed = *input.reviewed;
    // Compared before billable is overwritten. Sending the value it already has leaves the
    // coverage alone, while sending either time redraws it.
    const bool recover = (input.billable && *input.billable != entry->billable) || input.started_at || input.ended_at;
    if (recover) uncover(db, ws, *entry, "Work corrected", now);
    if (input.billable) entry->billable = *input.billable;
    if (input.started_at || input.ended_at) {
        // A time left out keeps its present value, so one end can move alone.
        const Seconds start = input.started_at.value_or(entry->started_at);
        const Seconds end = input.ended_at.value_or(entry->ended_at);
        if (auto ok = check_interval(start, end); !ok) return std::unexpected(ok.error());
        // The entry's own id is passed so that it does not count as overlapping itself.
        const auto overlaps = store::overlapping_entries(db, ws, start, end, id);
        if (!overlaps.empty() && !input.acknowledge_overlap) return api_error(409, "OVERLAP", kOverlapMessage);
        // Entries the old time overlapped may now stand alone.
        former_neighbours = store::overlapping_entries(db, ws, entry->started_at, entry->ended_at, id);
        entry->started_at = start;
        entry->ended_at = end;
        entry->overlap = !overlaps.empty();
        store::mark_overlap(db, ws, overlaps);
    }
    // Runs once billability and both times are final, since they decide how much is drawn.
    if (recover) cover(db, ws, model, *entry, now);
    if (input.overage_decision) {
        // Judged after the new coverage is drawn: an hour with 3000 seconds covered takes a
        // decision, but one just covered in full is refused, and the whole change with it.
        const bool uncovered_prepaid = model == BillingModel::Prepaid && entry->billable &&
                                       entry->covered_seconds < entry->ended_at - entry->started_at;
        if (!uncovered_prepaid) return conflict("Only uncovered prepaid time takes an overage decision.");
        entry->overage_decision = *input.overage_decision;
    }
    entry->version += 1;
    project_totals::update_entry(db, ws, *entry);
    // Runs after the new times are stored, so the former neighbours are judged against them.
    store::refresh_overlap(db, ws, former_neighbours);
    tx.commit();
    return result;
}

Outcome<std::size_t> review_all(db::Connection& db, const std::string& ws, const std::vector<SeenEntry>& seen) {
    db::Transaction tx(db);
    for (const auto& item : seen) {
        auto entry = store::find_entry(db, ws, item.id);
        if (!entry) return not_found("This entry was not found.");
        if (entry->version != item.version) return changed_elsewhere("entry");
        if (entry->invoice_id) return api_error(409, "ENTRY_LOCKED", "This entry is on an invoice and can no longer change.");
        // A description of nothing but spaces, tabs or line breaks counts as missing.
        if (entry->description.find_first_not_of(" \t\r\n") == std::string::npos) {
            return invalid("Add a work description to every entry before marking it reviewed.");
        }
        // Entries already reviewed keep their version, though they must pass the checks above and
        // are included in the returned count.
        if (entry->reviewed) continue;
        entry->reviewed = true;
        entry->version += 1;
        store::update_entry(db, ws, *entry);
    }
    tx.commit();
    return seen.size();
}

}  // namespace kes::server::entries
