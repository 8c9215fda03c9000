// Routes of clients, projects, tasks and time entries.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/entries.h"
#include "services/work.h"

namespace kes::server {
namespace {

store::ClientRow read_client(Fields& f) {
    f.currency();
    store::ClientRow c;
    c.name = f.trimmed("name", 1, 120);
    c.email = f.email("email");
    c.address = f.text("address", 2000);
    c.default_rate = f.nullish_money("defaultRate");
    c.payment_terms = f.integer_or("paymentTerms", 0, 365, 14);
    c.color = f.color_or("color", "#9fab9a");
    return c;
}

Outcome<Reply> create_client(RequestContext& ctx) {
    Fields f(ctx.body);
    auto c = read_client(f);
    KES_CHECK(f);
    return created_or(work::create_client(ctx.db, ctx.workspace(), std::move(c), ctx.now));
}

Outcome<Reply> patch_client(RequestContext& ctx) {
    Fields f(ctx.body);
    auto c = read_client(f);
    KES_CHECK(f);
    c.id = ctx.param(0);
    return ok_or(work::update_client(ctx.db, ctx.workspace(), c));
}

Outcome<Reply> archive_client(RequestContext& ctx) {
    return ok_or(work::archive_client(ctx.db, ctx.workspace(), ctx.param(0), ctx.now));
}

Outcome<Reply> create_project(RequestContext& ctx) {
    Fields f(ctx.body);
    f.currency();
    store::ProjectRow p;
    p.client_id = f.uuid("clientId");
    p.name = f.trimmed("name", 1, 120);
    p.description = f.text("description", 2000);
    p.model = f.one_of("model", {"hourly", "fixed", "prepaid", "support"});
    p.rate = f.nullish_money("rate");
    p.fee = f.money_or("fee", 0);
    p.estimate_seconds = f.nullish_integer("estimateSeconds", 1, std::int64_t{1} << 40);
    p.cost_rate = f.nullish_money("costRate");
    p.target_rate = f.nullish_money("targetRate");
    p.color = f.color_or("color", "#b6ac86");
    KES_CHECK(f);
    return created_or(work::create_project(ctx.db, ctx.workspace(), std::move(p), ctx.now));
}

Outcome<Reply> patch_project(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto status = f.one_of("status", {"active", "completed", "archived"});
    KES_CHECK(f);
    return ok_or(work::set_project_status(ctx.db, ctx.workspace(), ctx.param(0), status));
}

Outcome<Reply> create_task(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto project_id = f.uuid("projectId");
    const auto title = f.trimmed("title", 1, 200);
    KES_CHECK(f);
    return created_or(work::create_task(ctx.db, ctx.workspace(), project_id, title, ctx.now));
}

Outcome<Reply> patch_task(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto completed = f.boolean("completed");
    KES_CHECK(f);
    return ok_or(work::set_task_completed(ctx.db, ctx.workspace(), ctx.param(0), completed, ctx.now));
}

Outcome<Reply> create_entry(RequestContext& ctx) {
    Fields f(ctx.body);
    entries::NewEntry e;
    e.project_id = f.uuid("projectId");
    e.task_id = f.nullish_uuid("taskId");
    e.description = f.text("description", 2000);
    e.private_note = f.text("privateNote", 4000);
    e.started_at = f.timestamp("startedAt");
    e.ended_at = f.timestamp("endedAt");
    e.billable = f.boolean_or("billable", true);
    if (f.has("rateOverride")) e.rate_override = f.money("rateOverride");
    e.acknowledge_overlap = f.boolean_or("acknowledgeOverlap", false);
    KES_CHECK(f);
    return created_or(entries::create(ctx.db, ctx.workspace(), e, ctx.now));
}

Outcome<Reply> patch_entry(RequestContext& ctx) {
    Fields f(ctx.body);
    entries::EntryChange c;
    c.version = f.integer("version", 0, INT64_MAX);
    c.description = f.optional_text("description", 2000);
    c.reviewed = f.optional_boolean("reviewed");
    c.remove = f.boolean_or("delete", false);
    if (f.has("overageDecision")) c.overage_decision = f.one_of("overageDecision", {"invoice", "write_off"});
    c.split_seconds = f.nullish_integer("splitSeconds", 1, INT64_MAX);
    c.started_at = f.optional_timestamp("startedAt");
    c.ended_at = f.optional_timestamp("endedAt");
    c.billable = f.optional_boolean("billable");
    c.acknowledge_overlap = f.boolean_or("acknowledgeOverlap", false);
    KES_CHECK(f);
    auto result = entries::change(ctx.db, ctx.workspace(), ctx.param(0), c, ctx.now);
    if (!result) return std::unexpected(result.error());
    Json body = {{"ok", true}};
    if (result->new_entry_id) body["id"] = *result->new_entry_id;
    return json_reply(body);
}

}  // namespace

void add_work_routes(Router& r) {
    // Local storage only, so each change commits with its idempotency record.
    const auto local = [&r](Route route) {
        route.one_transaction = true;
        r.add(std::move(route));
    };
    local({"POST", "/api/v1/clients", Access::Workspace, Scope::Write, create_client});
    local({"PATCH", "/api/v1/clients/{id}", Access::Workspace, Scope::Write, patch_client});
    local({"POST", "/api/v1/clients/{id}/archive", Access::Workspace, Scope::Write, archive_client});
    local({"POST", "/api/v1/projects", Access::Workspace, Scope::Write, create_project});
    local({"PATCH", "/api/v1/projects/{id}", Access::Workspace, Scope::Write, patch_project});
    local({"POST", "/api/v1/tasks", Access::Workspace, Scope::Write, create_task});
    local({"PATCH", "/api/v1/tasks/{id}", Access::Workspace, Scope::Write, patch_task});
    local({"POST", "/api/v1/entries", Access::Workspace, Scope::Write, create_entry});
    local({"PATCH", "/api/v1/entries/{id}", Access::Workspace, Scope::Write, patch_entry});
}

}  // namespace kes::server
