// Routes of the workspace timer.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/timer.h"

namespace kes::server {
namespace {

Outcome<Reply> timer_action(RequestContext& ctx) {
    Fields f(ctx.body);
    timer::Action a;
    a.action = f.one_of("action", {"start", "switch", "pause", "resume", "stop"});
    if (a.action == "start" || a.action == "switch") {
        a.project_id = f.uuid("projectId");
        a.task_id = f.nullish_uuid("taskId");
        a.description = f.text("description", 2000);
        a.billable = f.boolean_or("billable", true);
    }
    if (a.action != "start") a.version = f.integer("version", 0, INT64_MAX);
    KES_CHECK(f);
    auto body = timer::apply(ctx.db, ctx.workspace(), a, ctx.now);
    if (!body) return std::unexpected(body.error());
    return json_reply(std::move(*body));
}

Outcome<Reply> correct(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto ended_at = f.timestamp("endedAt");
    const auto version = f.integer("version", 0, INT64_MAX);
    KES_CHECK(f);
    auto body = timer::correct(ctx.db, ctx.workspace(), ctx.param(0), ended_at, version, ctx.now);
    if (!body) return std::unexpected(body.error());
    return json_reply(std::move(*body));
}

}  // namespace

void add_timer_routes(Router& r) {
    // Local storage only, so each change commits with its idempotency record.
    const auto local = [&r](Route route) {
        route.one_transaction = true;
        r.add(std::move(route));
    };
    local({"POST", "/api/v1/timer", Access::Workspace, Scope::Timers, timer_action});
    local({"POST", "/api/v1/timer/{id}/correct", Access::Workspace, Scope::Timers, correct});
}

}  // namespace kes::server
