// Routes of the workspace timer.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/timer.h"

namespace kes::server {
namespace {

// POST /api/v1/timer
Outcome<timer::Action> decode_timer_action(const Json& body) {
    Fields f(body);
    timer::Action a;
    a.action = f.word<TimerAction>("action");
    // Only these two actions say what is being timed. For the others the four fields keep their
    // defaults, even if the body sends them.
    if (a.action == TimerAction::Start || a.action == TimerAction::Switch) {
        a.project_id = f.uuid("projectId");
        a.task_id = f.nullish_uuid("taskId");
        a.description = f.text("description", 2000);
        a.billable = f.boolean_or("billable", true);
    }
    // Start alone goes without a version. Switch passes through both branches, so it carries the
    // version as well as the project fields.
    if (a.action != TimerAction::Start) a.version = f.integer("version", 0, INT64_MAX);
    // The reads above only note a failure in `f`; without this check a half-filled action would
    // reach the service.
    KES_CHECK(f);
    return a;
}

// POST /api/v1/timer/{id}/correct
Outcome<timer::Correction> decode_correction(const Json& body) {
    Fields f(body);
    timer::Correction c;
    c.ended_at = f.timestamp("endedAt");
    c.version = f.integer("version", 0, INT64_MAX);
    KES_CHECK(f);
    return c;
}

Outcome<Reply> timer_action(RequestContext& ctx) {
    const auto action = decode_timer_action(ctx.body);
    if (!action) return std::unexpected(action.error());
    return json_or(timer::apply(ctx.db, ctx.workspace(), *action, ctx.now));
}

Outcome<Reply> correct(RequestContext& ctx) {
    const auto correction = decode_correction(ctx.body);
    if (!correction) return std::unexpected(correction.error());
    return json_or(timer::correct(ctx.db, ctx.workspace(), ctx.param(0), *correction, ctx.now));
}

}  // namespace

void add_timer_routes(Router& r) {
    // Local storage only, so each change commits with its idempotency record.
    const auto local = [&r](Route route) {
        // Set here for both routes: a route given straight to `r.add` would keep the default of
        // false and lose the shared commit. A handler that calls out over the network must not be
        // added through `local`, since it would hold the writer lock while it waits.
        route.one_transaction = true;
        r.add(std::move(route));
    };
    local({"POST", "/api/v1/timer", Access::Workspace, Scope::Timers, timer_action});
    local({"POST", "/api/v1/timer/{id}/correct", Access::Workspace, Scope::Timers, correct});
}

}  // namespace kes::server
