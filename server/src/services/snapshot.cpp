#include "services/snapshot.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "billing/invoice_figures.h"
#include "billing/money.h"
#include "http/json_writer.h"
#include "services/agreements.h"
#include "services/invoices.h"
#include "services/metrics.h"
#include "services/review_lists.h"
#include "services/timer.h"
#include "storage/accounts_store.h"
#include "storage/agreement_store.h"
#include "storage/bucket_store.h"
#include "storage/entry_store.h"
#include "storage/invoice_store.h"
#include "storage/milestone_store.h"
#include "storage/review_store.h"
#include "storage/work_store.h"

namespace kes::server {
namespace {

void write_workspace(JsonWriter& w, const store::WorkspaceRow& ws) {
    w.begin_object()
        .field("id", ws.id)
        .field("name", ws.name)
        .field("timezone", ws.timezone)
        .field("week_start", ws.week_start)
        .field("default_rate", ws.default_rate)
        .field("target_rate", ws.target_rate)
        .field("cost_rate", ws.cost_rate)
        .field("capacity_seconds", ws.capacity_seconds)
        .field("payment_terms", ws.payment_terms)
        .field("rounding_minutes", ws.rounding_minutes)
        .field("ai_enabled", ws.ai_enabled)
        .field("digest_enabled", ws.digest_enabled)
        .field("business_email", ws.business_email)
        .field("business_address", ws.business_address)
        .end_object();
}

std::optional<std::string> timestamp(const std::optional<Seconds>& at) {
    if (!at) return std::nullopt;
    return format_timestamp(*at);
}

using ProjectIndex = std::unordered_map<std::string_view, const store::ProjectRow*>;
using ClientIndex = std::unordered_map<std::string_view, const store::ClientRow*>;

std::string_view name_of(const ProjectIndex& projects, const std::string& id) {
    const auto found = projects.find(id);
    return found != projects.end() ? std::string_view(found->second->name) : std::string_view();
}

std::string_view client_name_of(const ProjectIndex& projects, const ClientIndex& clients, const std::string& project_id) {
    const auto project = projects.find(project_id);
    if (project == projects.end()) return {};
    const auto client = clients.find(project->second->client_id);
    return client != clients.end() ? std::string_view(client->second->name) : std::string_view();
}

// Milestones, buckets, periods (the unbilled ones and those of the period on),
// agreements and every invoice.
void write_billing_records(JsonWriter& w, db::Connection& db, const std::string& ws, const ProjectIndex& projects,
                           const ClientIndex& clients, const std::vector<store::InvoiceRow>& invoice_rows,
                           std::int64_t from_day) {
    w.key("milestones").begin_array();
    for (const auto& m : store::list_milestones(db, ws)) {
        w.begin_object()
            .field("id", m.id)
            .field("project_id", m.project_id)
            .field("client_id", m.client_id)
            .field("title", m.title)
            .field("amount", m.amount)
            .field("ready", m.ready)
            .field("invoice_id", m.invoice_id)
            .end_object();
    }
    w.end_array();

    w.key("buckets").begin_array();
    for (const auto& b : store::list_buckets(db, ws)) {
        w.begin_object()
            .field("id", b.id)
            .field("project_id", b.project_id)
            .field("project_name", name_of(projects, b.project_id))
            .field("client_name", client_name_of(projects, clients, b.project_id))
            .field("name", b.name)
            .field("purchased_seconds", b.purchased_seconds)
            .field("balance", b.balance)
            .field("price", b.price)
            .field("expires_at", timestamp(b.expires_at))
            .field("activated_at", timestamp(b.activated_at))
            .field("invoice_id", b.invoice_id)
            .end_object();
    }
    w.end_array();

    w.key("periods").begin_array();
    for (const auto& p : store::list_periods(db, ws, format_date(from_day))) {
        const auto project = projects.find(p.project_id);
        w.begin_object()
            .field("id", p.id)
            .field("agreement_id", p.agreement_id)
            .field("project_id", p.project_id)
            .field("project_name", name_of(projects, p.project_id))
            .field("client_id", project != projects.end() ? std::string_view(project->second->client_id) : "")
            .field("starts_on", p.starts_on)
            .field("ends_on", p.ends_on)
            .field("fee", p.fee)
            .field("invoice_id", p.invoice_id)
            .end_object();
    }
    w.end_array();

    w.key("agreements").begin_array();
    for (const auto& a : store::list_agreements(db, ws)) {
        w.begin_object()
            .field("id", a.id)
            .field("project_id", a.project_id)
            .field("project_name", name_of(projects, a.project_id))
            .field("fee", a.fee)
            .field("frequency", a.frequency)
            .field("timezone", a.timezone)
            .key("next_dates")
            .begin_array();
        for (const auto& day : agreements::upcoming_dates(a, 3)) w.value(day);
        w.end_array().key("next_terms");
        if (a.next_fee && a.next_fee_from) {
            w.begin_object().field("effective_on", *a.next_fee_from).field("fee", *a.next_fee).end_object();
        } else {
            w.value(nullptr);
        }
        w.field("end_date", a.end_date).field("status", a.status).end_object();
    }
    w.end_array();

    w.key("invoices").begin_array();
    for (const auto& i : invoice_rows) {
        w.begin_object()
            .field("id", i.id)
            .field("number", invoices::display_number(i))
            .field("revision", i.revision)
            .field("client_id", i.client_id)
            .field("client_name", i.client.name)
            .field("issuance_state", i.issuance_state)
            .field("approval_state", i.approval_state)
            .field("collection_state", i.collection_state)
            .field("due_at", format_timestamp(i.due_at))
            .field("created_at", format_timestamp(i.created_at))
            .field("total", i.total)
            .end_object();
    }
    w.end_array();
}

}  // namespace

Outcome<std::string> render_snapshot(db::Connection& db, const Principal& principal, std::int64_t from_day,
                                     std::int64_t to_day, Seconds now) {
    const std::string& ws = *principal.workspace_id;
    const auto workspace = store::find_workspace(db, ws);
    if (!workspace) return api_error(403, "ONBOARDING_REQUIRED", "Create your workspace to continue.");
    const std::string& zone = workspace->timezone;
    const Seconds from = local_midnight(zone, from_day);
    const Seconds to = local_midnight(zone, to_day);

    const auto clients = store::list_clients(db, ws);
    const auto projects = store::list_projects(db, ws);
    std::unordered_map<std::string_view, const store::ClientRow*> client_by_id;
    for (const auto& c : clients) client_by_id[c.id] = &c;
    std::unordered_map<std::string_view, std::int64_t> project_count;
    for (const auto& p : projects) ++project_count[p.client_id];
    const auto totals_rows = store::project_totals(db, ws);
    std::unordered_map<std::string_view, const store::ProjectTotals*> totals_by_project;
    for (const auto& t : totals_rows) totals_by_project[t.project_id] = &t;

    // Entries of the period with their figures; the metrics, written before
    // the entries, are summed from them.
    std::unordered_map<std::string_view, const store::ProjectRow*> project_by_id;
    for (const auto& p : projects) project_by_id[p.id] = &p;
    const auto entries = store::entries_for_period(db, ws, from, to);
    struct EntryFigures {
        const store::EntryRow* entry;
        const store::ProjectRow* project;
        const store::ClientRow* client;
        std::string_view treatment;
        std::int64_t actual;
        std::int64_t billed;
    };
    std::vector<EntryFigures> rows;
    rows.reserve(entries.size());
    std::vector<WorkInterval> work;
    work.reserve(entries.size());
    std::int64_t eligible_value = 0;
    for (const auto& e : entries) {
        const auto project = project_by_id.find(e.project_id);
        if (project == project_by_id.end()) continue;  // cannot happen: entries keep their project
        const auto client = client_by_id.find(project->second->client_id);
        if (client == client_by_id.end()) continue;
        const auto charge =
            billing::time_charge(store::time_work(e, project->second->model), workspace->rounding_minutes);
        const bool billable = billing::counts_as_billable(charge.treatment);
        const std::int64_t actual = e.ended_at - e.started_at;
        if (e.started_at < to && e.ended_at > from) work.push_back({e.started_at, e.ended_at, billable});
        if (e.started_at >= from && e.started_at < to && !e.invoice_id) eligible_value += charge.amount;
        rows.push_back({&e, project->second, client->second, charge.treatment, actual, charge.billed_seconds});
    }

    // What clients owe and what was issued in the period, from the invoices.
    const auto invoice_rows = store::list_invoices(db, ws);
    std::int64_t outstanding = 0;
    std::int64_t issued_value = 0;
    std::unordered_map<std::string_view, std::int64_t> outstanding_by_client;
    for (const auto& i : invoice_rows) {
        const billing::InvoiceState state{i.issuance_state, i.collection_state, i.total, i.paid_amount, i.issued_at};
        const auto owed = billing::outstanding(state);
        outstanding += owed;
        if (owed > 0) outstanding_by_client[i.client_id] += owed;
        issued_value += billing::issued_within(state, from, to);
    }

    // Sized for the whole reply up front: regrowing a buffer this large costs
    // copies and fresh pages on every request.
    JsonWriter w;
    w.reserve(16 * 1024 + rows.size() * 700 + projects.size() * 800 + clients.size() * 400 + invoice_rows.size() * 400);
    w.begin_object()
        .field("mode", workspace->mode)
        .field("serverTime", format_timestamp(now))
        .key("user")
        .begin_object()
        .field("name", principal.user_name)
        .end_object()
        .key("workspace");
    write_workspace(w, *workspace);
    w.key("account").begin_object().end_object().field("timer", timer::timer_json(db, ws));

    const auto totals = period_totals(zone, from_day, to_day, work);
    std::optional<double> capacity_utilization;
    if (workspace->capacity_seconds && *workspace->capacity_seconds > 0) {
        const double capacity = static_cast<double>(*workspace->capacity_seconds) * static_cast<double>(to_day - from_day) / 7.0;
        capacity_utilization = static_cast<double>(totals.billable_seconds) / capacity;
    }
    // Cash, refunds and fees come from recorded payments, which arrive with issuance.
    w.key("metrics")
        .begin_object()
        .field("from", format_date(from_day))
        .field("to", format_date(to_day))
        .field("actual_seconds", totals.actual_seconds)
        .field("billable_seconds", totals.billable_seconds)
        .field("eligible_value", eligible_value)
        .field("outstanding", outstanding)
        .field("cash", 0)
        .field("issued_value", issued_value)
        .field("refunds", 0)
        .field("fees", 0)
        .field("utilization", totals.utilization)
        .field("capacity_utilization", capacity_utilization)
        .key("daily")
        .begin_array();
    for (const auto& d : totals.daily) {
        w.begin_object()
            .field("date", format_date(d.day))
            .field("billable", d.billable)
            .field("nonbillable", d.nonbillable)
            .end_object();
    }
    w.end_array().end_object();

    w.key("clients").begin_array();
    for (const auto& c : clients) {
        const auto count = project_count.find(c.id);
        const auto owed = outstanding_by_client.find(c.id);
        w.begin_object()
            .field("id", c.id)
            .field("name", c.name)
            .field("email", c.email)
            .field("address", c.address)
            .field("color", c.color)
            .field("default_rate", c.default_rate)
            .field("payment_terms", c.payment_terms)
            .field("archived_at", timestamp(c.archived_at))
            .field("project_count", count != project_count.end() ? count->second : 0)
            .field("outstanding", owed != outstanding_by_client.end() ? owed->second : 0)
            .end_object();
    }
    w.end_array();

    const store::ProjectTotals no_totals;
    w.key("projects").begin_array();
    for (const auto& p : projects) {
        const auto found = totals_by_project.find(p.id);
        const auto& t = found != totals_by_project.end() ? *found->second : no_totals;
        const auto target = p.target_rate ? p.target_rate : workspace->target_rate;
        const auto cost = p.cost_rate ? p.cost_rate : workspace->cost_rate;
        std::int64_t underquote = 0;
        if (p.model == "fixed" && target) {
            underquote = std::max<std::int64_t>(0, billing::time_amount(t.actual_seconds, *target) - p.fee);
        }
        const auto client = client_by_id.find(p.client_id);
        w.begin_object()
            .field("id", p.id)
            .field("name", p.name)
            .field("description", p.description)
            .field("client_id", p.client_id)
            .field("client_name", client != client_by_id.end() ? std::string_view(client->second->name) : "")
            .field("status", p.status)
            .field("model", p.model)
            .field("rate", p.rate)
            .field("fee", p.fee)
            .field("color", p.color)
            .field("estimate_seconds", p.estimate_seconds)
            .field("actual_seconds", t.actual_seconds)
            .field("billable_seconds", t.billable_seconds)
            .field("realized_rate", nullptr)
            .field("target_rate", target)
            .field("cost_rate", cost)
            .field("cash", nullptr)
            .field("contribution", nullptr)
            .field("contribution_margin", nullptr)
            .field("eligible_value", t.eligible_value)
            .field("underquote", underquote)
            .end_object();
    }
    w.end_array();

    w.key("tasks").begin_array();
    for (const auto& t : store::list_tasks(db, ws)) {
        w.begin_object()
            .field("id", t.id)
            .field("project_id", t.project_id)
            .field("title", t.title)
            .field("completed_at", timestamp(t.completed_at))
            .end_object();
    }
    w.end_array();

    w.key("entries").begin_array();
    for (const auto& row : rows) {
        const auto& e = *row.entry;
        w.begin_object()
            .field("id", e.id)
            .field("version", e.version)
            .field("project_id", e.project_id)
            .field("task_id", e.task_id)
            .field("project_name", row.project->name)
            .field("client_name", row.client->name)
            .field("color", row.project->color)
            .field("description", e.description)
            .field("started_at", format_timestamp(e.started_at))
            .field("ended_at", format_timestamp(e.ended_at))
            .field("actual_seconds", row.actual)
            .field("billed_seconds", row.billed)
            .field("covered_seconds", e.covered_seconds)
            .field("rate", e.rate)
            .field("treatment", row.treatment)
            .field("billable", e.billable)
            .field("reviewed", e.reviewed)
            .field("overlap", e.overlap)
            .field("invoice_id", e.invoice_id)
            .end_object();
    }
    w.end_array();
    write_billing_records(w, db, ws, project_by_id, client_by_id, invoice_rows, from_day);
    w.field("suggestions", suggestions_json(store::list_suggestions(db, ws)))
        .field("notifications", notifications_json(store::list_notifications(db, ws, now)))
        .field("repositories", repositories_json(store::list_repositories(db, ws)))
        .field("closes", closes_json(store::list_closes(db, ws)))
        .field("operations", Json::array())
        .end_object();
    return w.take();
}

}  // namespace kes::server
