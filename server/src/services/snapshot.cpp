/*
 * Builds the snapshot reply as JSON text from two kinds of content: long-lasting pieces, which may
 * come from the cache, and three small values made anew for each request. On a cache miss the
 * lists are read in one transaction, turned into figures, and written through a single JsonWriter
 * that is cut wherever a fresh value belongs. The renderer then joins pieces and fresh values
 * alternately, so the cuts and the fresh values must stay in the same order.
 */
#include "services/snapshot.h"

#include <array>
#include <memory>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "services/agreements.h"
#include "services/invoice_summary.h"
#include "services/invoices.h"
#include "services/review_lists.h"
#include "services/snapshot_figures.h"
#include "services/timer.h"
#include "storage/agreement_store.h"
#include "storage/bucket_store.h"
#include "storage/invoice_store.h"
#include "storage/milestone_store.h"
#include "storage/payment_store.h"
#include "storage/project_totals_store.h"
#include "storage/review_store.h"
#include "storage/timer_store.h"
#include "util/json_writer.h"
#include "util/timestamp_text.h"
#include "storage/entry_store.h"

namespace kes::server {
namespace {

// Passes absence on as an empty optional, so a missing time is not formatted as if it were a
// moment.
std::optional<std::string> timestamp(const std::optional<Seconds>& at) {
    if (!at) return std::nullopt;
    return format_timestamp(*at);
}

// Like the other write helpers that produce one object or array, this writes a bare value: the
// caller must have written its key just before.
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

void write_metrics(JsonWriter& w, const SnapshotFigures& f, std::int64_t from_day, std::int64_t to_day) {
    w.begin_object()
        .field("from", format_date(from_day))
        .field("to", format_date(to_day))
        .field("actual_seconds", f.period.actual_seconds)
        .field("billable_seconds", f.period.billable_seconds)
        .field("eligible_value", f.eligible_value)
        .field("outstanding", f.outstanding)
        .field("cash", f.cash)
        .field("issued_value", f.issued_value)
        .field("refunds", f.refunds)
        .field("fees", f.fees)
        .field("utilization", f.period.utilization)
        .field("capacity_utilization", f.capacity_utilization)
        .key("daily")
        .begin_array();
    // Days come out in the order the figures hold them, and nothing here fills in a day they leave
    // out.
    for (const auto& d : f.period.daily) {
        w.begin_object()
            .field("date", format_date(d.day))
            .field("billable", d.billable)
            .field("nonbillable", d.nonbillable)
            .end_object();
    }
    w.end_array().end_object();
}

void write_clients(JsonWriter& w, const std::vector<ClientFigures>& clients) {
    w.begin_array();
    // The client itself is reached through a pointer, so the row behind it must stay alive until
    // the writing is done. The other two values belong to the figures.
    for (const auto& [c, project_count, outstanding] : clients) {
        w.begin_object()
            .field("id", c->id)
            .field("name", c->name)
            .field("email", c->email)
            .field("address", c->address)
            .field("color", c->color)
            .field("default_rate", c->default_rate)
            .field("payment_terms", c->payment_terms)
            .field("archived_at", timestamp(c->archived_at))
            .field("project_count", project_count)
            .field("outstanding", outstanding)
            .end_object();
    }
    w.end_array();
}

void write_projects(JsonWriter& w, const std::vector<ProjectFigures>& projects) {
    w.begin_array();
    for (const auto& f : projects) {
        const auto& p = *f.project;
        w.begin_object()
            .field("id", p.id)
            .field("name", p.name)
            .field("description", p.description)
            .field("client_id", p.client_id)
            .field("client_name", f.client_name)
            .field("status", word(p.status))
            .field("model", word(p.model))
            .field("rate", p.rate)
            .field("fee", p.fee)
            .field("color", p.color)
            .field("estimate_seconds", p.estimate_seconds)
            .field("actual_seconds", f.actual_seconds)
            .field("billable_seconds", f.billable_seconds)
            .field("realized_rate", f.realized_rate)
            .field("target_rate", f.target_rate)
            .field("cost_rate", f.cost_rate)
            .field("cash", f.cash)
            .field("contribution", f.contribution)
            .field("contribution_margin", f.contribution_margin)
            .field("eligible_value", f.eligible_value)
            .field("underquote", f.underquote)
            .end_object();
    }
    w.end_array();
}

void write_tasks(JsonWriter& w, const std::vector<store::TaskRow>& tasks) {
    w.begin_array();
    for (const auto& t : tasks) {
        w.begin_object()
            .field("id", t.id)
            .field("project_id", t.project_id)
            .field("title", t.title)
            .field("completed_at", timestamp(t.completed_at))
            .end_object();
    }
    w.end_array();
}

void write_entries(JsonWriter& w, const std::vector<EntryFigures>& entries) {
    w.begin_array();
    for (const auto& f : entries) {
        const auto& e = *f.entry;
        // The temporary TimestampText objects live until the end of this whole chained statement,
        // which keeps their views valid. Splitting the chain between making a view and passing it
        // on would leave the view dangling.
        w.begin_object()
            .field("id", e.id)
            .field("version", e.version)
            .field("project_id", e.project_id)
            .field("task_id", e.task_id)
            .field("project_name", f.project->name)
            .field("client_name", f.client->name)
            .field("color", f.project->color)
            .field("description", e.description)
            .field("started_at", TimestampText(e.started_at).view())
            .field("ended_at", TimestampText(e.ended_at).view())
            .field("actual_seconds", f.actual_seconds)
            .field("billed_seconds", f.billed_seconds)
            .field("covered_seconds", e.covered_seconds)
            .field("rate", e.rate)
            .field("treatment", f.treatment)
            .field("billable", e.billable)
            .field("reviewed", e.reviewed)
            .field("overlap", e.overlap)
            .field("invoice_id", e.invoice_id)
            .end_object();
    }
    w.end_array();
}

// What the reply is sized for per agreement: its periods are not counted first.
constexpr std::size_t kPeriodsPerAgreement = 13;

using ProjectIndex = std::unordered_map<std::string_view, const store::ProjectRow*>;
using ClientIndex = std::unordered_map<std::string_view, const store::ClientRow*>;

// An unknown id gives an empty view, not an error. A found name points into the project row, so it
// is valid only while that row is.
std::string_view name_of(const ProjectIndex& projects, const std::string& id) {
    const auto found = projects.find(id);
    return found != projects.end() ? std::string_view(found->second->name) : std::string_view();
}

// Takes two steps, from the project to its client id and from there to the client. A miss at
// either step gives an empty name.
std::string_view client_name_of(const ProjectIndex& projects, const ClientIndex& clients, const std::string& project_id) {
    const auto project = projects.find(project_id);
    if (project == projects.end()) return {};
    const auto client = clients.find(project->second->client_id);
    return client != clients.end() ? std::string_view(client->second->name) : std::string_view();
}

// Milestones, buckets and agreements; with every invoice, the billing records
// read before the reply is sized. The periods, a year of them per agreement, are
// written as they are read.
struct BillingRecords {
    std::vector<store::MilestoneRow> milestones;
    std::vector<store::BucketRow> buckets;
    std::vector<store::AgreementRow> agreements;
};

// Braces evaluate from left to right, so the calls must stay in the order of the struct's fields.
// The caller's read transaction is what makes the three lists agree with each other.
BillingRecords read_billing_records(db::Connection& db, const std::string& ws) {
    return {store::list_milestones(db, ws), store::list_buckets(db, ws), store::list_agreements(db, ws)};
}

// Writes several keys into an object the caller has already opened and leaves that object open. It
// also queries the periods, so it has to run inside the caller's read transaction.
void write_billing_records(JsonWriter& w, db::Connection& db, const std::string& ws, std::int64_t from_day,
                           const BillingRecords& records, const std::vector<store::ProjectRow>& project_rows,
                           const std::vector<store::ClientRow>& client_rows,
                           const std::vector<store::InvoiceRow>& invoice_rows) {
    // Both indexes hold views of the ids and pointers to the rows, not copies. The row vectors
    // must not grow, shrink or move while the indexes are in use.
    ProjectIndex projects(project_rows.size());
    for (const auto& p : project_rows) projects.emplace(p.id, &p);
    ClientIndex clients(client_rows.size());
    for (const auto& c : client_rows) clients.emplace(c.id, &c);
    w.key("milestones").begin_array();
    for (const auto& m : records.milestones) {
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
    for (const auto& b : records.buckets) {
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

    // A period's project is its agreement's.
    std::unordered_map<std::string_view, const store::AgreementRow*> agreements(records.agreements.size());
    for (const auto& a : records.agreements) agreements.emplace(a.id, &a);
    w.key("periods").begin_array();
    // Only the first day goes to the query and no end day is given, so `to_day` plays no part in
    // which periods are listed.
    store::visit_periods(db, ws, format_date(from_day), [&](const store::PeriodRow& p) {
        const auto agreement = agreements.find(p.agreement_id);
        if (agreement == agreements.end()) return;  // cannot happen: periods go with their agreement
        const auto& project_id = agreement->second->project_id;
        const auto project = projects.find(project_id);
        // A period whose project is not in the list is still written, with an empty project name
        // and client id.
        const bool known = project != projects.end();
        w.begin_object()
            .field("id", p.id)
            .field("agreement_id", p.agreement_id)
            .field("project_id", project_id)
            .field("project_name", known ? std::string_view(project->second->name) : "")
            .field("client_id", known ? std::string_view(project->second->client_id) : "")
            .field("starts_on", p.starts_on)
            .field("ends_on", p.ends_on)
            .field("fee", p.fee)
            .field("invoice_id", p.invoice_id)
            .end_object();
    });
    w.end_array();

    w.key("agreements").begin_array();
    // Each agreement is written with the three coming dates asked for and any change of fee
    // already agreed.
    for (const auto& a : records.agreements) {
        w.begin_object()
            .field("id", a.id)
            .field("project_id", a.project_id)
            .field("project_name", name_of(projects, a.project_id))
            .field("fee", a.fee)
            .field("frequency", word(a.frequency))
            .field("timezone", a.timezone)
            .key("next_dates")
            .begin_array();
        for (const auto& day : agreements::upcoming_dates(a, 3)) w.value(day);
        w.end_array().key("next_terms");
        // Both the new fee and its starting day are needed. With only one of them set, the terms
        // are written as null.
        if (a.next_fee && a.next_fee_from) {
            w.begin_object().field("effective_on", *a.next_fee_from).field("fee", *a.next_fee).end_object();
        } else {
            w.value(nullptr);
        }
        w.field("end_date", a.end_date).field("status", word(a.status)).end_object();
    }
    w.end_array();

    w.key("invoices").begin_array();
    for (const auto& i : invoice_rows) {
        w.begin_object();
        // put_summary calls this once for each field with values of differing types, so the lambda
        // is generic and the object is opened and closed around it.
        invoices::put_summary(i, [&](std::string_view name, const auto& value) {
            // The choice is made at compile time, so each value type compiles only the branch that
            // suits it. Decay strips the const and the reference, without which the comparison
            // would never match.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, TimestampText>) {
                w.field(name, value.view());
            } else {
                w.field(name, value);
            }
        });
        w.end_object();
    }
    w.end_array();
}

// The latest payment operations, for the health list of the payment settings.
Json operations_json(const std::vector<store::OperationRow>& operations) {
    // Starts as an explicit array so that a workspace with no operations yields [] and not null,
    // which a default Json would give.
    Json list = Json::array();
    for (const auto& op : operations) {
        // Both arms of the conditional are Json, giving it one type; an operation without an error
        // code gets null.
        list.push_back({{"id", op.id}, {"state", op.state}, {"error_code", op.error_code ? Json(*op.error_code) : Json()}});
    }
    return list;
}

// Everything but the values that change without a commit, read in one read
// transaction that begins after the change count was taken.
Outcome<std::shared_ptr<const SnapshotPieces>> read_lasting_pieces(db::Connection& db, const std::string& ws,
                                                                   std::int64_t from_day, std::int64_t to_day,
                                                                   std::uint64_t change_count) {
    // Filled in here through a mutable pointer but returned as pointer to const, since once cached
    // the same pieces can be shared by several requests.
    auto kept = std::make_shared<SnapshotPieces>();
    kept->change_count = change_count;
    // Stays open to the end of the function, so the lists read later, while the text is being
    // written, come from the same state as the ones read first.
    db::Transaction read(db, false);
    const auto workspace = store::find_workspace(db, ws);
    if (!workspace) return api_error(403, "ONBOARDING_REQUIRED", "Create your workspace to continue.");
    const auto clients = store::list_clients(db, ws);
    const auto projects = store::list_projects(db, ws);
    const auto totals = store::project_totals(db, ws);
    // The day numbers become instants at midnight in the workspace's own time zone, so a period
    // that spans a clock change is not a whole multiple of 24 hours.
    const auto entries = store::entries_for_period(db, ws, local_midnight(workspace->timezone, from_day),
                                                   local_midnight(workspace->timezone, to_day));
    const auto invoice_rows = store::list_invoice_summaries(db, ws);
    const auto payments = store::workspace_payments(db, ws);
    const auto adjustments = store::workspace_adjustments(db, ws);
    const auto project_cash = store::project_cash(db, ws);
    const auto figures = snapshot_figures(
        {*workspace, clients, projects, totals, entries, invoice_rows, payments, adjustments, project_cash},
        from_day, to_day);

    // Read ahead of the writing because the counts feed the buffer size below. One agreement is
    // allowed 450 + 13 * 350 = 5000 bytes, and 1000 entries are allowed 700000.
    const auto billing = read_billing_records(db, ws);

    JsonWriter w;
    w.begin_object().field("mode", word(workspace->mode)).key("serverTime");
    // The cut falls right after a key, so this piece ends with "serverTime" still waiting for its
    // value. A piece is therefore not valid JSON by itself.
    kept->pieces[0] = w.split();
    w.key("user");
    kept->pieces[1] = w.split();
    // Sized for the rest of the reply up front: regrowing a buffer this large
    // costs copies and fresh pages.
    w.reserve(16 * 1024 + entries.size() * 700 + projects.size() * 800 + clients.size() * 400 +
              invoice_rows.size() * 450 + billing.milestones.size() * 300 + billing.buckets.size() * 450 +
              billing.agreements.size() * (450 + kPeriodsPerAgreement * 350));
    w.key("workspace");
    write_workspace(w, *workspace);
    // `ready` only once an account is connected.
    const auto account = store::find_provider_account(db, ws);
    // The object is written even when no account is stored. It is then empty, which lets a reader
    // tell "not connected" from a `ready` of false.
    w.key("account").begin_object();
    if (account) w.field("ready", account->ready);
    w.end_object().field("timer", timer::timer_json(db, ws)).key("metrics");
    write_metrics(w, figures, from_day, to_day);
    w.key("clients");
    write_clients(w, figures.clients);
    w.key("projects");
    write_projects(w, figures.projects);
    w.key("tasks");
    write_tasks(w, store::list_tasks(db, ws));
    w.key("entries");
    write_entries(w, figures.entries);
    write_billing_records(w, db, ws, from_day, billing, projects, clients, invoice_rows);
    // The notifications key is written last on purpose: the next cut must come directly after it,
    // because the list itself is added for each request.
    w.field("suggestions", suggestions_json(store::list_suggestions(db, ws))).key("notifications");
    kept->pieces[2] = w.split();
    // Resumes behind the notifications value. The last piece carries these remaining lists, with
    // operations asked for up to a limit of 50, and closes the object opened at the start.
    w.field("repositories", repositories_json(store::list_repositories(db, ws)))
        .field("closes", closes_json(store::list_closes(db, ws)))
        .field("operations", operations_json(store::workspace_operations(db, ws, 50)))
        .end_object();
    kept->pieces[3] = w.take();
    return kept;
}

}  // namespace

// Tries the cache, reads the lasting pieces if nothing current is kept, then makes the fresh
// values and joins everything.
Outcome<std::string> render_snapshot(db::Connection& db, SnapshotCache& cache, const Principal& principal,
                                     std::int64_t from_day, std::int64_t to_day, Seconds now) {
    // The workspace id is dereferenced without a test, so callers must pass a principal that has
    // one.
    const SnapshotKey key{*principal.workspace_id, from_day, to_day};
    // Taken before any reading, so a commit in between can only make the kept reply look too old.
    // If 7 is taken here and a commit then moves the count to 8, the next request asks for 8 and
    // reads again.
    const auto change_count = db.change_count();
    // Without a change count there is no way to tell whether a kept reply is current, so the cache
    // is neither asked here nor filled below.
    auto kept = change_count ? cache.find(key, *change_count) : nullptr;
    if (!kept) {
        // The 0 used when there is no count is harmless as a label, because such a reply is never
        // kept.
        auto read = read_lasting_pieces(db, key.workspace_id, from_day, to_day, change_count.value_or(0));
        // A refusal leaves before the cache is touched, so a workspace created later is found by
        // the next request.
        if (!read) return std::unexpected(read.error());
        kept = std::move(*read);
        if (change_count) cache.keep(key, kept);
    }
    // The order must match the cuts made in read_lasting_pieces: server time, user, notifications.
    // Swapping two would still give valid JSON, but with values under the wrong keys.
    std::array<std::string, 3> fresh;
    fresh[0] = JsonWriter().value(format_timestamp(now)).take();
    fresh[1] = JsonWriter().begin_object().field("name", principal.user_name).end_object().take();
    // Queried at `now` on every request, even on a cache hit, because a snooze can run out without
    // any commit. This happens after the read transaction has ended, so the list may be newer than
    // the pieces around it.
    fresh[2] = JsonWriter().value(notifications_json(store::list_notifications(db, key.workspace_id, now))).take();
    std::string reply;
    // The exact final length is known by now, so the joining below needs only this one allocation.
    reply.reserve(kept->size() + fresh[0].size() + fresh[1].size() + fresh[2].size());
    // Four pieces surround three fresh values: piece 0, time, piece 1, user, piece 2,
    // notifications. The loop stops there, and the last piece is added after it.
    for (std::size_t i = 0; i < fresh.size(); ++i) reply.append(kept->pieces[i]).append(fresh[i]);
    return reply.append(kept->pieces.back());
}

}  // namespace kes::server
