// Routes of the snapshot, workspace settings, close progress, notifications and suggestions.

#include <memory>

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/settings.h"
#include "services/snapshot.h"

namespace kes::server {
namespace {

// The limit is also written out in decode_period's error message; change both together.
constexpr std::int64_t kMaxPeriodDays = 400;

// A period that decode_period has accepted: `to_day` is later than `from_day` by 1 to
// kMaxPeriodDays days.
struct Period {
    std::int64_t from_day = 0;
    std::int64_t to_day = 0;
};

// GET /api/v1/snapshot?from=…&to=…
Outcome<Period> decode_period(const RequestContext& ctx) {
    const auto from = parse_date(ctx.query("from"));
    const auto to = parse_date(ctx.query("to"));
    // Must come before the range test, which dereferences both dates.
    if (!from || !to) return invalid("Give the period as from and to dates (YYYY-MM-DD).");
    // Equal dates are refused as an empty period. From 2025-01-01, an end of 2026-02-05 is exactly
    // 400 days later and passes; 2026-02-06 makes 401 and is refused.
    if (*to <= *from || *to - *from > kMaxPeriodDays) {
        return invalid("The period must end after it starts and span at most 400 days.");
    }
    return Period{*from, *to};
}

// PUT /api/v1/settings
Outcome<Workspace> decode_settings(const Json& body) {
    Fields f(body);
    f.currency();
    Workspace w;
    // The body stands for the whole of the settings: a field left out takes its default or fails,
    // and the stored value is not consulted.
    w.name = f.trimmed("name", 1, 120);
    w.business_email = f.email("businessEmail");
    w.business_address = f.text("businessAddress", 2000);
    w.timezone = f.text("timezone", 64);
    // The zone is looked up only while all earlier reads have succeeded, so the lookup does not
    // run on a body that is refused anyway.
    if (f.ok() && !is_time_zone(w.timezone)) f.fail("Choose a valid IANA time zone");
    w.default_rate = f.money("defaultRate");
    w.cost_rate = f.nullish_money("costRate");
    w.target_rate = f.nullish_money("targetRate");
    // The upper bound is one full week, 7 * 24 * 3600 = 604,800 seconds.
    w.capacity_seconds = f.nullish_integer("capacitySeconds", 1, 7 * 24 * 3600);
    w.payment_terms = f.integer_or("paymentTerms", 0, 365, 14);
    w.week_start = f.integer_or("weekStart", 0, 6, 1);
    w.rounding_minutes = f.integer_or("roundingMinutes", 0, 30, 0);
    // The range 0 to 30 lets through values that are not on the list. 20, for example, passes
    // integer_or, matches none of the seven, leaves `allowed` false and is refused; 15 matches and
    // is kept. The ok() test skips this when the body has already failed.
    if (f.ok()) {
        bool allowed = false;
        for (std::int64_t m : {0, 1, 5, 6, 10, 15, 30}) allowed = allowed || m == w.rounding_minutes;
        if (!allowed) f.fail("Rounding minutes must be one of 0, 1, 5, 6, 10, 15 or 30.");
    }
    // Both switches are off unless the body turns them on, so leaving one out of an update
    // switches it off.
    w.ai_enabled = f.boolean_or("aiEnabled", false);
    w.digest_enabled = f.boolean_or("digestEnabled", false);
    KES_CHECK(f);
    return w;
}

// PUT /api/v1/close
Outcome<settings::CloseProgress> decode_close(const Json& body) {
    Fields f(body);
    settings::CloseProgress c;
    c.from_day = f.date("from");
    c.to_day = f.date("to");
    c.step = f.integer("step", 0, 3);
    c.notes = f.text("notes", 4000);
    KES_CHECK(f);
    return c;
}

// PATCH /api/v1/suggestions/{id}
Outcome<std::string> decode_suggestion_status(const Json& body) {
    Fields f(body);
    auto status = f.one_of("status", {"accepted", "rejected"});
    KES_CHECK(f);
    return status;
}

// Takes the cache as a second argument, so it does not fit Handler by itself; the lambda in
// add_workspace_routes supplies it.
Outcome<Reply> snapshot(RequestContext& ctx, SnapshotCache& cache) {
    const auto period = decode_period(ctx);
    if (!period) return std::unexpected(period.error());
    // Dereferencing the principal relies on the route's Access::Workspace, which requires a
    // signed-in user.
    auto text = render_snapshot(ctx.db, cache, *ctx.principal, period->from_day, period->to_day, ctx.now);
    if (!text) return std::unexpected(text.error());
    Reply reply;
    // The snapshot arrives already rendered, so it goes out through `text` under the default JSON
    // content type, without being parsed into `body`.
    reply.text = std::move(*text);
    return reply;
}

Outcome<Reply> put_settings(RequestContext& ctx) {
    const auto update = decode_settings(ctx.body);
    if (!update) return std::unexpected(update.error());
    return ok_or(settings::update(ctx.db, ctx.workspace(), *update));
}

Outcome<Reply> put_close(RequestContext& ctx) {
    const auto close = decode_close(ctx.body);
    if (!close) return std::unexpected(close.error());
    return ok_or(settings::save_close(ctx.db, ctx.workspace(), *close, ctx.now));
}

Outcome<Reply> snooze(RequestContext& ctx) {
    return ok_or(settings::snooze(ctx.db, ctx.workspace(), ctx.param(0), ctx.now));
}

Outcome<Reply> patch_suggestion(RequestContext& ctx) {
    const auto status = decode_suggestion_status(ctx.body);
    if (!status) return std::unexpected(status.error());
    return ok_or(settings::set_suggestion_status(ctx.db, ctx.workspace(), ctx.param(0), *status));
}

}  // namespace

void add_workspace_routes(Router& r) {
    // One per route table, so one per server.
    auto snapshots = std::make_shared<SnapshotCache>();
    // The lambda holds its own shared pointer, which keeps the cache alive after this function
    // returns. A unique_ptr would not do, because std::function needs a handler that can be
    // copied. Requests to this route all share the one cache.
    r.add({"GET", "/api/v1/snapshot", Access::Workspace, Scope::Read,
           [snapshots](RequestContext& ctx) { return snapshot(ctx, *snapshots); }});
    r.add({"PUT", "/api/v1/settings", Access::Workspace, Scope::Settings, put_settings});
    r.add({"PUT", "/api/v1/close", Access::Workspace, Scope::Write, put_close});
    r.add({"POST", "/api/v1/notifications/{id}/snooze", Access::Workspace, Scope::Write, snooze});
    r.add({"PATCH", "/api/v1/suggestions/{id}", Access::Workspace, Scope::Write, patch_suggestion});
}

}  // namespace kes::server
