#include "services/snapshot.h"

#include <map>

#include "services/billing_rules.h"
#include "services/metrics.h"
#include "services/timer.h"
#include "storage/accounts_store.h"
#include "storage/entry_store.h"
#include "storage/review_store.h"
#include "storage/work_store.h"

namespace kes::server {
namespace {

template <class T>
Json opt(const std::optional<T>& v) {
    return v ? Json(*v) : Json();
}

Json workspace_json(const store::WorkspaceRow& w) {
    return Json{{"id", w.id},
                {"name", w.name},
                {"timezone", w.timezone},
                {"week_start", w.week_start},
                {"default_rate", w.default_rate},
                {"target_rate", opt(w.target_rate)},
                {"cost_rate", opt(w.cost_rate)},
                {"capacity_seconds", opt(w.capacity_seconds)},
                {"payment_terms", w.payment_terms},
                {"rounding_minutes", w.rounding_minutes},
                {"ai_enabled", w.ai_enabled},
                {"digest_enabled", w.digest_enabled},
                {"business_email", w.business_email},
                {"business_address", w.business_address}};
}

}  // namespace

Outcome<Json> build_snapshot(db::Connection& db, const Principal& principal, std::int64_t from_day,
                             std::int64_t to_day, Seconds now) {
    const std::string& ws = *principal.workspace_id;
    const auto workspace = store::find_workspace(db, ws);
    if (!workspace) return api_error(403, "ONBOARDING_REQUIRED", "Create your workspace to continue.");
    const std::string& zone = workspace->timezone;
    const Seconds from = local_midnight(zone, from_day);
    const Seconds to = local_midnight(zone, to_day);

    const auto clients = store::list_clients(db, ws);
    const auto projects = store::list_projects(db, ws);
    std::map<std::string, const store::ClientRow*> client_by_id;
    for (const auto& c : clients) client_by_id[c.id] = &c;
    std::map<std::string, std::int64_t> project_count;
    for (const auto& p : projects) ++project_count[p.client_id];

    // Entries of the period and their metrics.
    const auto entries = store::entries_for_period(db, ws, from, to);
    std::vector<WorkInterval> work;
    std::int64_t eligible_value = 0;
    Json entry_list = Json::array();
    for (const auto& view : entries) {
        const auto& e = view.entry;
        const auto treatment = entry_treatment(view.model, e.billable, e.overage_decision);
        const std::int64_t actual = e.ended_at - e.started_at;
        const std::int64_t billed = billed_seconds(actual, e.covered_seconds, treatment != "nonbillable",
                                                   workspace->rounding_minutes);
        if (e.started_at < to && e.ended_at > from) work.push_back({e.started_at, e.ended_at, treatment != "nonbillable"});
        if (e.started_at >= from && e.started_at < to && !e.invoice_id && is_hourly_charge(treatment)) {
            eligible_value += value_cents(billed, e.rate);
        }
        entry_list.push_back({{"id", e.id},
                              {"version", e.version},
                              {"project_id", e.project_id},
                              {"task_id", opt(e.task_id)},
                              {"project_name", view.project_name},
                              {"client_name", view.client_name},
                              {"color", view.color},
                              {"description", e.description},
                              {"started_at", format_timestamp(e.started_at)},
                              {"ended_at", format_timestamp(e.ended_at)},
                              {"actual_seconds", actual},
                              {"billed_seconds", billed},
                              {"covered_seconds", e.covered_seconds},
                              {"rate", e.rate},
                              {"treatment", treatment},
                              {"billable", e.billable},
                              {"reviewed", e.reviewed},
                              {"overlap", e.overlap},
                              {"invoice_id", opt(e.invoice_id)}});
    }
    const auto totals = period_totals(zone, from_day, to_day, work);
    Json daily = Json::array();
    for (const auto& d : totals.daily) {
        daily.push_back({{"date", format_date(d.day)}, {"billable", d.billable}, {"nonbillable", d.nonbillable}});
    }
    Json capacity_utilization = nullptr;
    if (workspace->capacity_seconds && *workspace->capacity_seconds > 0) {
        const double capacity = static_cast<double>(*workspace->capacity_seconds) * static_cast<double>(to_day - from_day) / 7.0;
        capacity_utilization = static_cast<double>(totals.billable_seconds) / capacity;
    }
    // No billing records exist yet; these figures come from invoices and payments.
    const Json metrics = {{"from", format_date(from_day)},
                          {"to", format_date(to_day)},
                          {"actual_seconds", totals.actual_seconds},
                          {"billable_seconds", totals.billable_seconds},
                          {"eligible_value", eligible_value},
                          {"outstanding", 0},
                          {"cash", 0},
                          {"issued_value", 0},
                          {"refunds", 0},
                          {"fees", 0},
                          {"utilization", opt(totals.utilization)},
                          {"capacity_utilization", capacity_utilization},
                          {"daily", daily}};

    Json client_list = Json::array();
    for (const auto& c : clients) {
        client_list.push_back({{"id", c.id},
                               {"name", c.name},
                               {"email", c.email},
                               {"address", c.address},
                               {"color", c.color},
                               {"default_rate", opt(c.default_rate)},
                               {"payment_terms", c.payment_terms},
                               {"archived_at", c.archived_at ? Json(format_timestamp(*c.archived_at)) : Json()},
                               {"project_count", project_count[c.id]},
                               {"outstanding", 0}});
    }

    std::map<std::string, store::ProjectTotals> project_totals;
    for (auto& t : store::project_totals(db, ws, workspace->rounding_minutes * 60)) project_totals[t.project_id] = t;
    Json project_list = Json::array();
    for (const auto& p : projects) {
        const auto& t = project_totals[p.id];
        const auto target = p.target_rate ? p.target_rate : workspace->target_rate;
        const auto cost = p.cost_rate ? p.cost_rate : workspace->cost_rate;
        std::int64_t underquote = 0;
        if (p.model == "fixed" && target) {
            underquote = std::max<std::int64_t>(0, value_cents(t.actual_seconds, *target) - p.fee);
        }
        const auto client = client_by_id.find(p.client_id);
        project_list.push_back({{"id", p.id},
                                {"name", p.name},
                                {"description", p.description},
                                {"client_id", p.client_id},
                                {"client_name", client != client_by_id.end() ? client->second->name : ""},
                                {"status", p.status},
                                {"model", p.model},
                                {"rate", opt(p.rate)},
                                {"fee", p.fee},
                                {"color", p.color},
                                {"estimate_seconds", opt(p.estimate_seconds)},
                                {"actual_seconds", t.actual_seconds},
                                {"billable_seconds", t.billable_seconds},
                                {"realized_rate", nullptr},
                                {"target_rate", opt(target)},
                                {"cost_rate", opt(cost)},
                                {"cash", nullptr},
                                {"contribution", nullptr},
                                {"contribution_margin", nullptr},
                                {"eligible_value", t.eligible_value},
                                {"underquote", underquote}});
    }

    Json task_list = Json::array();
    for (const auto& t : store::list_tasks(db, ws)) {
        task_list.push_back({{"id", t.id},
                             {"project_id", t.project_id},
                             {"title", t.title},
                             {"completed_at", t.completed_at ? Json(format_timestamp(*t.completed_at)) : Json()}});
    }

    return Json{{"mode", workspace->mode},
                {"serverTime", format_timestamp(now)},
                {"user", {{"name", principal.user_name}}},
                {"workspace", workspace_json(*workspace)},
                {"account", Json::object()},
                {"timer", timer::timer_json(db, ws)},
                {"metrics", metrics},
                {"clients", client_list},
                {"projects", project_list},
                {"tasks", task_list},
                {"entries", entry_list},
                {"milestones", Json::array()},
                {"buckets", Json::array()},
                {"periods", Json::array()},
                {"agreements", Json::array()},
                {"invoices", Json::array()},
                {"suggestions", store::list_suggestions(db, ws)},
                {"notifications", store::list_notifications(db, ws, now)},
                {"repositories", store::list_repositories(db, ws)},
                {"closes", store::list_closes(db, ws)},
                {"operations", Json::array()}};
}

}  // namespace kes::server
