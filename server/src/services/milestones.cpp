/*
 * Flags a milestone as ready and divides one into two, refusing both changes once the milestone
 * has an invoice. These two run in their own transaction, from reading the row to writing it, so
 * an early return commits nothing. Adding the first milestone of a project relies on the caller's
 * transaction instead.
 */
#include "services/milestones.h"
#include "storage/milestone_store.h"

namespace kes::server::milestones {
namespace {

const char* kLocked = "This milestone is on an invoice and can no longer change.";

}  // namespace

Outcome<void> set_ready(db::Connection& db, const std::string& ws, const std::string& id, bool ready) {
    db::Transaction tx(db);
    auto milestone = store::find_milestone(db, ws, id);
    if (!milestone) return not_found("This milestone was not found.");
    if (milestone->invoice_id) return conflict(kLocked);
    milestone->ready = ready;
    store::update_milestone(db, ws, *milestone);
    tx.commit();
    return {};
}

Outcome<std::string> split(db::Connection& db, const std::string& ws, const std::string& id, const std::string& title,
                           std::int64_t amount, Seconds now) {
    db::Transaction tx(db);
    auto milestone = store::find_milestone(db, ws, id);
    if (!milestone) return not_found("This milestone was not found.");
    if (milestone->invoice_id) return conflict(kLocked);
    // Both bounds are exclusive so that neither part ends at zero: a milestone of 10000 can give
    // up 1 to 9999.
    if (amount <= 0 || amount >= milestone->amount) {
        return invalid("The new milestone needs an amount above zero and below the milestone it comes from.");
    }
    store::MilestoneRow part;
    part.project_id = milestone->project_id;
    part.title = title;
    part.amount = amount;
    // Splitting 3000 off 10000 leaves 7000 here and 3000 in the new row; both writes share one
    // commit, which keeps the project's sum at 10000.
    milestone->amount -= amount;
    store::update_milestone(db, ws, *milestone);
    auto new_id = store::insert_milestone(db, ws, part, now);
    tx.commit();
    return new_id;
}

void add_project_fee(db::Connection& db, const std::string& ws, const std::string& project_id, std::int64_t fee,
                     Seconds now) {
    // A fee of zero or less adds no milestone and is not reported to the caller.
    if (fee <= 0) return;
    store::MilestoneRow milestone;
    milestone.project_id = project_id;
    milestone.title = "Project fee";
    milestone.amount = fee;
    store::insert_milestone(db, ws, milestone, now);
}

}  // namespace kes::server::milestones
