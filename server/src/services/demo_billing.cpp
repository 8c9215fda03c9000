#include "services/demo_billing.h"

#include <date/date.h>

#include "services/agreements.h"
#include "services/buckets.h"
#include "services/invoices.h"
#include "services/milestones.h"
#include "storage/accounts_store.h"
#include "storage/entry_store.h"
#include "storage/milestone_store.h"
#include "storage/work_store.h"

namespace kes::server {
namespace {

const store::ProjectRow* project_of_model(const std::vector<store::ProjectRow>& projects, BillingModel model) {
    for (const auto& p : projects) {
        if (p.model == model) return &p;
    }
    return nullptr;
}

// The first day of the month `months` before the one holding `day`.
std::int64_t month_start_before(std::int64_t day, int months) {
    const date::year_month_day ymd{date::sys_days{date::days{day}}};
    const auto month = date::year_month{ymd.year(), ymd.month()} - date::months{months};
    return date::sys_days{month / date::day{1}}.time_since_epoch().count();
}

}  // namespace

void seed_demo_billing(db::Connection& db, const std::string& ws, Seconds now) {
    const auto workspace = store::find_workspace(db, ws);
    const auto projects = store::list_projects(db, ws);
    const auto* fixed = project_of_model(projects, BillingModel::Fixed);
    const auto* prepaid = project_of_model(projects, BillingModel::Prepaid);
    const auto* support = project_of_model(projects, BillingModel::Support);
    const auto* hourly = project_of_model(projects, BillingModel::Hourly);
    if (!workspace || !fixed || !prepaid || !support || !hourly) return;
    const auto today = local_day(workspace->timezone, now);

    // The fixed fee in three parts; the first is ready to bill.
    std::vector<std::string> milestone_ids;
    for (const auto& [title, share, ready] : {std::tuple{"Design and prototype", 1, true},
                                              std::tuple{"Checkout and payments", 2, true},
                                              std::tuple{"Launch", 1, false}}) {
        store::MilestoneRow m;
        m.project_id = fixed->id;
        m.title = title;
        m.amount = fixed->fee * share / 4;
        m.ready = ready;
        milestone_ids.push_back(store::insert_milestone(db, ws, m, now));
    }

    // A used-up trial that expired, a funded block that covers most of the
    // recent pipeline work (the rest waits as an overage), and the next block
    // waiting to be billed.
    const auto bucket = [&](const char* name, std::int64_t hours, std::int64_t price, std::optional<Seconds> expires) {
        return *buckets::create(db, ws, {prepaid->id, name, hours * 3600, price, expires}, now);
    };
    const auto trial = bucket("Trial block", 1, 17500, now - 30 * 86400);
    (void)buckets::activate(db, ws, trial, now);
    const auto block = bucket("Engineering hours", 2, 35000, local_midnight(workspace->timezone, today + 60) - 1);
    (void)buckets::activate(db, ws, block, now);
    (void)buckets::adjust(db, ws, block, 900, "Complimentary time for the import delay", now);
    bucket("Next block", 10, 175000, std::nullopt);

    // Monthly support since the start of the month before last: its missed periods are caught up.
    const auto agreement = agreements::create(
        db, ws, {support->id, support->fee, Frequency::Monthly, month_start_before(today, 2), workspace->timezone}, now);
    (void)agreement;

    // A draft for the dashboard's reviewed work, and one for the ready milestone, marked for review.
    invoices::DraftRequest harbor;
    harbor.client_id = hourly->client_id;
    for (const auto& e : store::entries_for_period(db, ws, now - 8 * 86400, now)) {
        if (e.project_id == hourly->id && e.reviewed && e.billable && !e.description.empty()) {
            harbor.time_entry_ids.push_back(e.id);
        }
    }
    if (!harbor.time_entry_ids.empty()) (void)invoices::create_draft(db, ws, harbor, now);
    invoices::DraftRequest fernleaf;
    fernleaf.client_id = fixed->client_id;
    fernleaf.milestone_ids = {milestone_ids.front()};
    if (const auto id = invoices::create_draft(db, ws, fernleaf, now)) (void)invoices::mark_for_review(db, ws, *id, now);
}

}  // namespace kes::server
