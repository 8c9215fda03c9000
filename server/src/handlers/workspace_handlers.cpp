// Routes of the snapshot, workspace settings, close progress, notifications and suggestions.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/settings.h"
#include "services/snapshot.h"

namespace kes::server {
namespace {

constexpr std::int64_t kMaxPeriodDays = 400;

Outcome<Reply> snapshot(RequestContext& ctx) {
    const auto from = parse_date(ctx.query("from"));
    const auto to = parse_date(ctx.query("to"));
    if (!from || !to) return invalid("Give the period as from and to dates (YYYY-MM-DD).");
    if (*to <= *from || *to - *from > kMaxPeriodDays) {
        return invalid("The period must end after it starts and span at most 400 days.");
    }
    db::Transaction read(ctx.db, false);
    auto body = render_snapshot(ctx.db, *ctx.principal, *from, *to, ctx.now);
    if (!body) return std::unexpected(body.error());
    Reply reply;
    reply.text = std::move(*body);
    return reply;
}

Outcome<Reply> put_settings(RequestContext& ctx) {
    Fields f(ctx.body);
    f.currency();
    store::WorkspaceRow w;
    w.id = ctx.workspace();
    w.name = f.trimmed("name", 1, 120);
    w.business_email = f.email("businessEmail");
    w.business_address = f.text("businessAddress", 2000);
    w.timezone = f.text("timezone", 64);
    if (f.ok() && !is_time_zone(w.timezone)) f.fail("Choose a valid IANA time zone");
    w.default_rate = f.money("defaultRate");
    w.cost_rate = f.nullish_money("costRate");
    w.target_rate = f.nullish_money("targetRate");
    w.capacity_seconds = f.nullish_integer("capacitySeconds", 1, 7 * 24 * 3600);
    w.payment_terms = f.integer_or("paymentTerms", 0, 365, 14);
    w.week_start = f.integer_or("weekStart", 0, 6, 1);
    w.rounding_minutes = f.integer_or("roundingMinutes", 0, 30, 0);
    if (f.ok()) {
        bool allowed = false;
        for (std::int64_t m : {0, 1, 5, 6, 10, 15, 30}) allowed = allowed || m == w.rounding_minutes;
        if (!allowed) f.fail("Rounding minutes must be one of 0, 1, 5, 6, 10, 15 or 30.");
    }
    w.ai_enabled = f.boolean_or("aiEnabled", false);
    w.digest_enabled = f.boolean_or("digestEnabled", false);
    KES_CHECK(f);
    return ok_or(settings::update(ctx.db, w));
}

Outcome<Reply> put_close(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto from = f.date("from");
    const auto to = f.date("to");
    const auto step = f.integer("step", 0, 3);
    const auto notes = f.text("notes", 4000);
    KES_CHECK(f);
    return ok_or(settings::save_close(ctx.db, ctx.workspace(), from, to, step, notes, ctx.now));
}

Outcome<Reply> snooze(RequestContext& ctx) { return ok_or(settings::snooze(ctx.db, ctx.workspace(), ctx.param(0), ctx.now)); }

Outcome<Reply> patch_suggestion(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto status = f.one_of("status", {"accepted", "rejected"});
    KES_CHECK(f);
    return ok_or(settings::set_suggestion_status(ctx.db, ctx.workspace(), ctx.param(0), status));
}

}  // namespace

void add_workspace_routes(Router& r) {
    r.add({"GET", "/api/v1/snapshot", Access::Workspace, Scope::Read, snapshot});
    r.add({"PUT", "/api/v1/settings", Access::Workspace, Scope::Settings, put_settings});
    r.add({"PUT", "/api/v1/close", Access::Workspace, Scope::Write, put_close});
    r.add({"POST", "/api/v1/notifications/{id}/snooze", Access::Workspace, Scope::Write, snooze});
    r.add({"PATCH", "/api/v1/suggestions/{id}", Access::Workspace, Scope::Write, patch_suggestion});
}

}  // namespace kes::server
