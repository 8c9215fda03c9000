#include "storage/demo_seed.h"

#include "storage/accounts_store.h"
#include "storage/entry_store.h"
#include "storage/review_store.h"
#include "storage/work_store.h"
#include "util/crypto.h"

namespace kes::server {
namespace {

struct DemoEntry {
    int project;      // index into the projects
    int days_ago;     // local day relative to today
    int start_hour;   // local
    int minutes;
    bool billable;
    bool reviewed;
    const char* description;
};

}  // namespace

std::string seed_demo_workspace(db::Connection& db, Seconds now) {
    store::WorkspaceRow w;
    w.name = "Northwind Studio";
    w.mode = "demo";
    w.timezone = "America/New_York";
    w.default_rate = 15000;
    w.target_rate = 14000;
    w.cost_rate = 6000;
    w.capacity_seconds = 30 * 3600;
    w.rounding_minutes = 0;
    w.business_email = "hello@northwind.example";
    w.business_address = "12 Harbour Lane\nPortland, ME 04101";
    const std::string ws = store::insert_workspace(db, w, now);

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

    const auto project = [&](const std::string& client_id, const char* name, const char* model,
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
    const std::vector<std::string> projects = {
        project(harbor, "Dashboard rebuild", "hourly", 16000, 0, std::nullopt, "#6f9fab"),
        project(fernleaf, "Online ordering", "fixed", std::nullopt, 480000, 40 * 3600, "#ab9f6f"),
        project(quarry, "Data pipeline hours", "prepaid", 17500, 0, std::nullopt, "#9f6fab"),
        project(harbor, "Platform support", "support", std::nullopt, 150000, std::nullopt, "#7fab6f"),
    };
    const std::string task_api = store::insert_task(db, ws, {"", projects[0], "API endpoints", std::nullopt}, now);
    store::insert_task(db, ws, {"", projects[0], "Chart components", std::nullopt}, now);
    store::insert_task(db, ws, {"", projects[1], "Checkout flow", std::nullopt}, now);
    store::insert_task(db, ws, {"", projects[2], "Nightly import", now - 3 * 86400}, now);

    const std::string& zone = w.timezone;
    const std::int64_t today = local_day(zone, now);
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
    };
    for (const auto& d : entries) {
        store::EntryRow e;
        e.project_id = projects[static_cast<std::size_t>(d.project)];
        if (d.project == 0 && d.days_ago == 6) e.task_id = task_api;
        e.description = d.description;
        e.started_at = local_midnight(zone, today - d.days_ago) + d.start_hour * 3600;
        e.ended_at = e.started_at + d.minutes * 60;
        if (e.started_at >= now) continue;
        e.billable = d.billable;
        e.rate = d.project == 0 ? 16000 : d.project == 2 ? 17500 : 15000;
        e.reviewed = d.reviewed;
        store::insert_entry(db, ws, e, now);
    }

    store::TimerRow timer;
    timer.id = new_uuid();
    timer.project_id = projects[0];
    timer.description = "Dashboard export to CSV";
    timer.billable = true;
    timer.state = "running";
    timer.started_at = now - 47 * 60;
    timer.segment_started_at = now - 47 * 60;
    timer.version = 1;
    store::save_timer(db, ws, timer);

    store::RepositoryRow dashboard;
    dashboard.identity = "harbor-analytics/dashboard";
    dashboard.alias = "Harbor dashboard";
    dashboard.project_id = projects[0];
    dashboard.rules = {{"main", projects[0], std::nullopt, true},
                       {"feature/*", projects[0], task_api, true},
                       {"ops/*", projects[3], std::nullopt, true}};
    store::insert_repository(db, ws, dashboard, now);
    store::RepositoryRow shop;
    shop.identity = "fernleaf/shop";
    shop.alias = "Fernleaf shop";
    shop.project_id = projects[1];
    shop.rules = {{"release/*", projects[1], std::nullopt, true}};
    store::insert_repository(db, ws, shop, now);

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
    store::insert_notification(db, ws, "warning", "4 entries need review",
                               "Review descriptions before they go on an invoice.", "time", now);
    store::insert_notification(db, ws, "reminder", "Friday Close is ready",
                               "Wrap up the week in a few steps.", "close", now);
    return ws;
}

}  // namespace kes::server
