/*
 * Fills one new workspace with linked sample data, passing the ids returned by earlier inserts to
 * later ones: clients, then projects, tasks, entries, repositories and sessions. All times derive
 * from the single now argument, either as an offset from it or as an hour on a local day counted
 * back from today. Small tables hold the entries and sessions, and loops turn them into rows.
 * Assignments, reasons and counts are written out here instead of being computed by the rules they
 * illustrate, so related literals have to be changed together.
 */
#include "storage/demo_seed.h"

#include <optional>
#include <vector>

#include "storage/accounts_store.h"
#include "storage/entry_store.h"
#include "storage/timer_store.h"
#include "storage/review_store.h"
#include "storage/session_store.h"
#include "storage/work_store.h"
#include "util/crypto.h"

namespace kes::server {
namespace {

// One line of the entry table; the loop in seed_demo_workspace turns these relative values into
// absolute times.
struct DemoEntry {
    int project;      // index into the projects
    int days_ago;     // local day relative to today
    int start_hour;   // local; for today, hours relative to now
    int minutes;
    bool billable;
    bool reviewed;
    const char* description;
};

// A suggested development session: when it ran, what the desktop saw, and how
// the branch rules assigned it.
struct DemoSession {
    // Points at a repository id held in a local of seed_demo_workspace, which must outlive the
    // table.
    const std::string* repository;
    const char* branch;
    int days_ago;        // 0 is today, placed a few hours before now
    int start_hour;      // local
    int minutes;         // wall-clock length
    // Working time within the session, so no more than minutes; zero is allowed.
    int inferred_minutes;
    std::optional<std::string> project_id;
    std::optional<std::string> task_id;
    const char* confidence;
    const char* reason;
    std::vector<Evidence> evidence;  // `at` as seconds after the start
};

}  // namespace

std::string seed_demo_workspace(db::Connection& db, Seconds now) {
    store::WorkspaceRow w;
    w.name = "Northwind Studio";
    w.mode = WorkspaceMode::Demo;
    w.timezone = "America/New_York";
    w.default_rate = 15000;
    w.target_rate = 14000;
    w.cost_rate = 6000;
    // 30 hours, kept in seconds: 108000.
    w.capacity_seconds = 30 * 3600;
    w.rounding_minutes = 0;
    w.business_email = "hello@northwind.example";
    w.business_address = "12 Harbour Lane\nPortland, ME 04101";
    // Has to come first, since the inserts below all need this id.
    const std::string ws = store::insert_workspace(db, w, now);

    // Inserts a client and returns its id for the projects. An empty rate leaves the client
    // without one of its own, as with Fernleaf Bakery.
    const auto client = [&](const char* name, const char* email, std::optional<std::int64_t> rate, const char* color) {
        store::ClientRow c;
        c.name = name;
        c.email = email;
        c.address = "";
        c.default_rate = rate;
        c.color = color;
        return store::insert_client(db, ws, c, now);
    };
    const std::string harbor = client("Harbor Analytics", "billing@harbor.example", 16000, "#6f9fab");
    const std::string fernleaf = client("Fernleaf Bakery", "owner@fernleaf.example", std::nullopt, "#ab9f6f");
    const std::string quarry = client("Quarry Labs", "ap@quarry.example", 17500, "#9f6fab");

    // Rate and fee depend on the model: the hourly and prepaid projects below pass a rate and a
    // zero fee, the fixed and support ones a fee and no rate.
    const auto project = [&](const std::string& client_id, const char* name, BillingModel model,
                             std::optional<std::int64_t> rate, std::int64_t fee,
                             std::optional<std::int64_t> estimate, const char* color) {
        store::ProjectRow p;
        p.client_id = client_id;
        p.name = name;
        p.description = "";
        p.model = model;
        p.rate = rate;
        p.fee = fee;
        p.estimate_seconds = estimate;
        p.color = color;
        return store::insert_project(db, ws, p, now);
    };
    // The order is relied on further down: DemoEntry::project is an index into this list, and
    // tasks, rules and sessions use the same positions. Insert a project in the middle and they
    // would all point at the wrong one.
    const std::vector<std::string> projects = {
        project(harbor, "Dashboard rebuild", BillingModel::Hourly, 16000, 0, std::nullopt, "#6f9fab"),
        project(fernleaf, "Online ordering", BillingModel::Fixed, std::nullopt, 480000, 40 * 3600, "#ab9f6f"),
        project(quarry, "Data pipeline hours", BillingModel::Prepaid, 17500, 0, std::nullopt, "#9f6fab"),
        project(harbor, "Platform support", BillingModel::Support, std::nullopt, 150000, std::nullopt, "#7fab6f"),
    };
    // The only task id kept, because an entry, a branch rule and two sessions refer to it.
    const std::string task_api = store::insert_task(db, ws, {"", projects[0], "API endpoints", std::nullopt}, now);
    store::insert_task(db, ws, {"", projects[0], "Chart components", std::nullopt}, now);
    store::insert_task(db, ws, {"", projects[1], "Checkout flow", std::nullopt}, now);
    store::insert_task(db, ws, {"", projects[2], "Nightly import", now - 3 * 86400}, now);

    const std::string& zone = w.timezone;
    // Counted in the workspace's zone, so going back two days means two local calendar days even
    // when the UTC date differs.
    const std::int64_t today = local_day(zone, now);
    // The first row must stay first, since the approved session below links to entry_ids.front()
    // and repeats its times. The last row uses the today form: -5 with 60 minutes runs from five
    // to four hours before now.
    const DemoEntry entries[] = {
        {0, 6, 9, 150, true, true, "Built the revenue chart and its API endpoint."},
        {1, 6, 13, 120, true, true, "Checkout flow: cart totals and validation."},
        {2, 5, 10, 90, true, true, "Fixed the nightly import's retry handling."},
        {3, 5, 14, 45, true, true, "Investigated a login issue reported by support."},
        {0, 4, 9, 180, true, true, "Dashboard filters and saved views."},
        {1, 3, 11, 95, true, false, "Payment provider integration."},
        {0, 2, 9, 120, true, false, ""},
        {2, 2, 13, 60, true, false, "Schema migration for the warehouse tables."},
        {0, 1, 10, 75, false, true, "Internal: planning and estimates."},
        {3, 1, 15, 30, true, false, "Patched the password reset email."},
        {0, 0, -5, 60, true, false, "Went through the export requirements with Harbor."},
    };
    std::vector<std::string> entry_ids;
    int unreviewed = 0;
    for (const auto& d : entries) {
        store::EntryRow e;
        e.project_id = projects[static_cast<std::size_t>(d.project)];
        // Picks out the revenue chart row, the only one with project 0 six days ago.
        if (d.project == 0 && d.days_ago == 6) e.task_id = task_api;
        e.description = d.description;
        // Today's work sits a few hours before now, so the current week always has some.
        e.started_at = d.days_ago == 0 ? now + d.start_hour * 3600
                                       : local_midnight(zone, today - d.days_ago) + d.start_hour * 3600;
        e.ended_at = e.started_at + d.minutes * 60;
        // No present row is dropped: earlier days start before today's midnight and today's row
        // starts 18000 seconds before now. A row added for today with an hour of zero or more
        // would be skipped, and so neither stored nor counted as unreviewed.
        if (e.started_at >= now) continue;
        e.billable = d.billable;
        // Repeats the rates of projects 0 and 2 given above, and uses the workspace default of
        // 15000 for the other two. Change them in both places.
        e.rate = d.project == 0 ? 16000 : d.project == 2 ? 17500 : 15000;
        e.reviewed = d.reviewed;
        entry_ids.push_back(store::insert_entry(db, ws, e, now));
        // Counts only stored entries; with the present table the total is 5, which feeds the
        // notification text at the end.
        unreviewed += d.reviewed ? 0 : 1;
    }

    store::TimerRow timer;
    timer.id = new_uuid();
    timer.project_id = projects[0];
    timer.description = "Dashboard export to CSV";
    timer.billable = true;
    timer.state = TimerState::Running;
    // Both starts are the same, 2820 seconds before now, so the timer reads as one unbroken
    // segment. It begins after today's sample entry and session have ended, so it overlaps
    // neither.
    timer.started_at = now - 47 * 60;
    timer.segment_started_at = now - 47 * 60;
    timer.version = 1;
    store::save_timer(db, ws, timer);

    // The three repositories are set up to give different assignments. This one has a project and
    // branch rules, the shop has a project and a rule that its sample branch does not match, and
    // the pipeline has neither.
    store::RepositoryRow dashboard;
    dashboard.identity = "harbor-analytics/dashboard";
    dashboard.alias = "Harbor dashboard";
    dashboard.project_id = projects[0];
    // The sessions below quote these patterns in their reasons and carry the same projects and
    // task, so a changed rule needs its session changed too.
    dashboard.rules = {{"main", projects[0], std::nullopt, true},
                       {"feature/*", projects[0], task_api, true},
                       {"ops/*", projects[3], std::nullopt, true}};
    const std::string dashboard_id = store::insert_repository(db, ws, dashboard, now);
    store::RepositoryRow pipeline;
    pipeline.identity = "quarry-labs/pipeline";
    pipeline.alias = "";
    const std::string pipeline_id = store::insert_repository(db, ws, pipeline, now);
    store::RepositoryRow shop;
    shop.identity = "fernleaf/shop";
    shop.alias = "Fernleaf shop";
    shop.project_id = projects[1];
    shop.rules = {{"release/*", projects[1], std::nullopt, true}};
    const std::string shop_id = store::insert_repository(db, ws, shop, now);

    // The dashboard session below shows the first seven characters of this commit id in its
    // evidence, so the two read as the same commit.
    store::insert_suggestion(db, ws,
                             {"harbor-analytics/dashboard", "3f9a2c1e7b", std::string("Add CSV export for dashboard"),
                              std::string("feature/csv-export"), now - 2 * 3600,
                              "Commit on a branch mapped to Dashboard rebuild without a matching entry."},
                             now);
    store::insert_suggestion(db, ws,
                             {"fernleaf/shop", "b7e41d09aa", std::string("Fix tax rounding in checkout"),
                              std::string("release/1.4"), now - 26 * 3600,
                              "Commit outside any recorded time."},
                             now);
    // Evidence offsets are seconds from the session's start, and the closing event sits at the
    // full length: 95 minutes gives 5700, 50 gives 3000, 70 gives 4200 and 40 gives 2400. When
    // minutes changes, move the last offset with it.
    const DemoSession sessions[] = {
        {&dashboard_id, "feature/csv-export", 0, 0, 95, 80, projects[0], task_api, "high",
         "Assigned by the branch rule \"feature/*\".",
         {{0, EvidenceKind::Started, ""},
          {0, EvidenceKind::FileActivity, "src/export/csv.ts and 2 other files"},
          {1500, EvidenceKind::FileActivity, "src/export/csv.test.ts"},
          {3300, EvidenceKind::CommitDetected, "3f9a2c1"},
          {4200, EvidenceKind::FileActivity, "src/pages/Dashboard.tsx"},
          {5700, EvidenceKind::Completed, "Idle for 15 minutes"}}},
        {&dashboard_id, "ops/alert-thresholds", 1, 16, 50, 35, projects[3], std::nullopt, "low",
         "Assigned by the branch rule \"ops/*\".",
         {{0, EvidenceKind::Started, ""},
          {300, EvidenceKind::FileActivity, "config/alerts.yaml"},
          {1200, EvidenceKind::Interrupted, "Laptop asleep"},
          {2400, EvidenceKind::FileActivity, "config/alerts.yaml"},
          {3000, EvidenceKind::Completed, ""}}},
        {&shop_id, "fix/tax-rounding", 2, 15, 70, 60, projects[1], std::nullopt, "high",
         "Assigned by the repository's project.",
         {{0, EvidenceKind::Started, ""},
          {0, EvidenceKind::FileActivity, "checkout/tax.ts"},
          {2100, EvidenceKind::BranchChanged, "release/1.4 to fix/tax-rounding"},
          {2400, EvidenceKind::FileActivity, "checkout/tax.test.ts"},
          {4200, EvidenceKind::Completed, ""}}},
        {&pipeline_id, "fix/retry-backoff", 3, 10, 40, 0, std::nullopt, std::nullopt, "low",
         "No project is mapped to this repository.",
         {{0, EvidenceKind::Started, ""},
          {600, EvidenceKind::Simultaneous, "Another tracked repository changed at the same time"},
          {2400, EvidenceKind::Completed, ""}}},
    };
    for (const auto& d : sessions) {
        store::SessionRow s;
        s.local_id = new_uuid();
        s.repository_id = *d.repository;
        s.branch = d.branch;
        // Today's session ignores start_hour and begins three hours before now; at 95 minutes it
        // ends 85 minutes before now.
        s.started_at = d.days_ago == 0 ? now - 3 * 3600 : local_midnight(zone, today - d.days_ago) + d.start_hour * 3600;
        s.ended_at = s.started_at + d.minutes * 60;
        // Tests the end, not the start as for entries, so a session still in progress at now is
        // not stored.
        if (s.ended_at >= now) continue;
        s.inferred_seconds = d.inferred_minutes * 60;
        s.project_id = d.project_id;
        s.task_id = d.task_id;
        s.confidence = d.confidence;
        s.reason = d.reason;
        // Taken by value because the table is const and the time is changed here. The offset
        // becomes an absolute time, so started_at must be set already: an offset of 1500 means 25
        // minutes into the session.
        for (auto e : d.evidence) {
            e.at += s.started_at;
            s.evidence.push_back(std::move(e));
        }
        store::insert_session(db, ws, s, now);
    }
    // Review history: the revenue chart entry came from an approved session.
    if (!entry_ids.empty()) {
        store::SessionRow approved;
        approved.local_id = new_uuid();
        approved.repository_id = dashboard_id;
        approved.branch = "feature/revenue-chart";
        approved.status = SessionStatus::Approved;
        approved.project_id = projects[0];
        approved.task_id = task_api;
        approved.description = "Built the revenue chart and its API endpoint.";
        // Must give the same span as the first row of the entry table: 9:00 local six days ago,
        // for 150 minutes.
        approved.started_at = local_midnight(zone, today - 6) + 9 * 3600;
        approved.ended_at = approved.started_at + 150 * 60;
        // Inferred and adjusted differ on purpose in the data: 140 minutes were detected and 150
        // approved, the latter being the linked entry's length.
        approved.inferred_seconds = 140 * 60;
        approved.adjusted_seconds = 150 * 60;
        approved.proposed_started_at = approved.started_at;
        approved.confidence = "high";
        approved.reason = "Assigned by the branch rule \"feature/*\".";
        approved.time_entry_id = entry_ids.front();
        // One hour after the end, so 12:30 local on that day. The check before the insert keeps an
        // approval from lying in the future.
        approved.approved_at = approved.ended_at + 3600;
        approved.version = 2;
        approved.evidence = {{approved.started_at, EvidenceKind::Started, ""},
                             {approved.started_at, EvidenceKind::FileActivity, "src/charts/Revenue.tsx"},
                             {approved.ended_at, EvidenceKind::Completed, ""}};
        if (approved.approved_at < now) store::insert_session(db, ws, approved, now);
    }

    // No notice is made when nothing is waiting. The wording follows the count: 1 gives "1 entry
    // needs review", 5 gives "5 entries need review".
    if (unreviewed > 0) {
        store::insert_notification(db, ws, "warning",
                                   std::to_string(unreviewed) + (unreviewed == 1 ? " entry needs" : " entries need") +
                                       " review",
                                   "Review descriptions before they go on an invoice.", "time", now);
    }
    store::insert_notification(db, ws, "info", "Development sessions are waiting",
                               "Approve, edit or discard the sessions your desktop suggested.", "development", now);
    store::insert_notification(db, ws, "reminder", "Friday Close is ready",
                               "Wrap up the week in a few steps.", "close", now);
    // A bounced daily e-mail, so the delivery health list has a row to retry.
    db.exec("INSERT INTO deliveries (id, workspace_id, user_id, kind, recipient, subject, state, error_code, created_at) "
            "VALUES (?, ?, NULL, 'digest', ?, 'Your daily attention list', 'failed', 'MAILBOX_UNAVAILABLE', ?)",
            new_uuid(), ws, w.business_email, now - 20 * 3600);
    return ws;
}

}  // namespace kes::server
