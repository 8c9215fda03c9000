/*
 * Gathers everything in a workspace that could go on an invoice now into one flat list. All kinds
 * are read inside one read transaction and joined in memory to their project, which supplies the
 * client and project fields; an item whose project is not in the list is skipped. Time is priced
 * on the spot, while milestones, buckets and periods carry a stored price. The four loops run in
 * the order the callers are promised.
 */
#include "services/billing_sources.h"

#include <unordered_map>

#include "billing/time_charge.h"
#include "storage/accounts_store.h"
#include "storage/agreement_store.h"
#include "storage/bucket_store.h"
#include "storage/entry_store.h"
#include "storage/milestone_store.h"
#include "storage/work_store.h"

namespace kes::server::billing_sources {

std::vector<EligibleSource> eligible(db::Connection& db, const std::string& ws) {
    db::Transaction read(db, false);
    std::vector<EligibleSource> sources;
    const auto workspace = store::find_workspace(db, ws);
    // The rounding setting comes from the workspace, so without one nothing can be priced and the
    // list is empty.
    if (!workspace) return sources;
    const auto projects = store::list_projects(db, ws);
    // Keys and pointers both refer into `projects`, which must stay alive and unchanged while the
    // map is used.
    std::unordered_map<std::string_view, const store::ProjectRow*> project_by_id;
    for (const auto& p : projects) project_by_id[p.id] = &p;
    // The returned reference points into `sources` and is valid only until the next item is added,
    // so each caller fills in its extra fields at once.
    const auto source = [&](const std::string& id, SourceKind kind, const store::ProjectRow& project,
                            std::string title, std::int64_t amount) -> EligibleSource& {
        auto& s = sources.emplace_back();
        s.id = id;
        s.kind = kind;
        s.client_id = project.client_id;
        s.project_id = project.id;
        s.project_name = project.name;
        s.title = std::move(title);
        s.amount = amount;
        return s;
    };

    for (const auto& entry : store::unbilled_reviewed_entries(db, ws)) {
        const auto project = project_by_id.find(entry.project_id);
        if (project == project_by_id.end()) continue;
        // Priced from the entry's own times, coverage and rate with the workspace's current
        // rounding, so changing that setting changes the amounts listed here. An entry from 09:00
        // to 10:30 passes 5400 seconds, with its covered seconds given separately.
        const auto charge = billing::time_charge({project->second->model, entry.billable, entry.overage_decision,
                                                  entry.ended_at - entry.started_at, entry.covered_seconds, entry.rate},
                                                 workspace->rounding_minutes);
        if (!billing::is_billable_time(charge, entry.reviewed, entry.description)) continue;
        auto& s = source(entry.id, SourceKind::Time, *project->second, entry.description, charge.amount);
        s.started_at = entry.started_at;
        s.billed_seconds = charge.billed_seconds;
    }
    for (const auto& m : store::list_milestones(db, ws)) {
        const auto project = project_by_id.find(m.project_id);
        if (!m.ready || m.invoice_id || project == project_by_id.end()) continue;
        source(m.id, SourceKind::Milestone, *project->second, m.title, m.amount);
    }
    for (const auto& b : store::list_buckets(db, ws)) {
        const auto project = project_by_id.find(b.project_id);
        // An activated bucket already has its hours, and one with an invoice is already being
        // sold; either would be billed twice.
        if (b.activated_at || b.invoice_id || project == project_by_id.end()) continue;
        source(b.id, SourceKind::Bucket, *project->second, b.name, b.price).purchased_seconds = b.purchased_seconds;
    }
    for (const auto& p : store::unbilled_periods(db, ws)) {
        const auto project = project_by_id.find(p.project_id);
        if (project == project_by_id.end()) continue;
        // A period has no title of its own, so the project's name stands in.
        auto& s = source(p.id, SourceKind::Period, *project->second, project->second->name, p.fee);
        s.starts_on = p.starts_on;
        s.ends_on = p.ends_on;
    }
    return sources;
}

}  // namespace kes::server::billing_sources
