// Routes of milestones, hour buckets, support agreements and the billable sources.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/agreements.h"
#include "services/billing_sources.h"
#include "services/buckets.h"
#include "services/milestones.h"

namespace kes::server {
namespace {

constexpr std::int64_t kMaxBucketSeconds = 1000 * 3600;

// A date, or null (also when absent).
std::optional<std::int64_t> nullable_date(Fields& f, const Json& body, std::string_view name) {
    const auto found = body.find(std::string(name));
    if (found == body.end() || found->is_null()) return std::nullopt;
    return f.date(name);
}

Outcome<Reply> patch_milestone(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto ready = f.boolean("ready");
    KES_CHECK(f);
    return ok_or(milestones::set_ready(ctx.db, ctx.workspace(), ctx.param(0), ready));
}

Outcome<Reply> split_milestone(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto title = f.trimmed("title", 1, 200);
    const auto amount = f.money("amount");
    KES_CHECK(f);
    return created_or(milestones::split(ctx.db, ctx.workspace(), ctx.param(0), title, amount, ctx.now));
}

Outcome<Reply> create_bucket(RequestContext& ctx) {
    Fields f(ctx.body);
    buckets::NewBucket b;
    b.project_id = f.uuid("projectId");
    b.name = f.trimmed("name", 1, 120);
    b.seconds = f.integer("seconds", 1, kMaxBucketSeconds);
    b.price = f.money("price");
    b.expires_at = f.optional_timestamp("expiresAt");
    KES_CHECK(f);
    return created_or(buckets::create(ctx.db, ctx.workspace(), b, ctx.now));
}

Outcome<Reply> adjust_bucket(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto seconds = f.integer("seconds", -kMaxBucketSeconds, kMaxBucketSeconds);
    const auto reason = f.trimmed("reason", 5, 500);
    if (f.ok() && seconds == 0) f.fail("Enter the hours to add or remove.");
    KES_CHECK(f);
    return ok_or(buckets::adjust(ctx.db, ctx.workspace(), ctx.param(0), seconds, reason, ctx.now));
}

Outcome<Reply> bucket_ledger(RequestContext& ctx) {
    auto rows = buckets::ledger(ctx.db, ctx.workspace(), ctx.param(0));
    if (!rows) return std::unexpected(rows.error());
    Json list = Json::array();
    for (const auto& row : *rows) {
        list.push_back({{"id", row.id},
                        {"kind", row.kind},
                        {"reason", row.reason},
                        {"created_at", format_timestamp(row.created_at)},
                        {"seconds", row.seconds}});
    }
    return json_reply(std::move(list));
}

Outcome<Reply> create_agreement(RequestContext& ctx) {
    Fields f(ctx.body);
    agreements::NewAgreement a;
    a.project_id = f.uuid("projectId");
    a.fee = f.money("fee");
    a.frequency = f.one_of("frequency", {"monthly", "weekly"});
    a.anchor = f.date("anchor");
    a.timezone = f.text("timezone", 64);
    if (f.ok() && !is_time_zone(a.timezone)) f.fail("Choose a valid IANA time zone");
    KES_CHECK(f);
    return created_or(agreements::create(ctx.db, ctx.workspace(), a, ctx.now));
}

Outcome<Reply> patch_agreement(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto status = f.one_of("status", {"active", "paused", "cancelled"});
    KES_CHECK(f);
    return ok_or(agreements::set_status(ctx.db, ctx.workspace(), ctx.param(0), status, ctx.now));
}

Outcome<Reply> agreement_terms(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto fee = f.money("fee");
    const auto end_date = nullable_date(f, ctx.body, "endDate");
    KES_CHECK(f);
    return ok_or(agreements::change_terms(ctx.db, ctx.workspace(), ctx.param(0), fee, end_date, ctx.now));
}

Outcome<Reply> billable_sources(RequestContext& ctx) {
    Json list = Json::array();
    for (const auto& s : billing_sources::eligible(ctx.db, ctx.workspace())) {
        Json item = {{"id", s.id},
                     {"kind", s.kind},
                     {"client_id", s.client_id},
                     {"project_id", s.project_id},
                     {"project_name", s.project_name},
                     {"title", s.title},
                     {"amount", s.amount}};
        if (s.started_at) item["started_at"] = format_timestamp(*s.started_at);
        if (s.billed_seconds) item["billed_seconds"] = *s.billed_seconds;
        if (s.purchased_seconds) item["purchased_seconds"] = *s.purchased_seconds;
        if (s.starts_on) item["starts_on"] = *s.starts_on;
        if (s.ends_on) item["ends_on"] = *s.ends_on;
        list.push_back(std::move(item));
    }
    return json_reply(std::move(list));
}

}  // namespace

void add_billing_routes(Router& r) {
    // Local storage only, so each change commits with its idempotency record.
    const auto local = [&r](Route route) {
        route.one_transaction = true;
        r.add(std::move(route));
    };
    local({"PATCH", "/api/v1/milestones/{id}", Access::Workspace, Scope::Financial, patch_milestone});
    local({"POST", "/api/v1/milestones/{id}/split", Access::Workspace, Scope::Financial, split_milestone});
    local({"POST", "/api/v1/buckets", Access::Workspace, Scope::Financial, create_bucket});
    local({"POST", "/api/v1/buckets/{id}/adjust", Access::Workspace, Scope::Financial, adjust_bucket});
    r.add({"GET", "/api/v1/buckets/{id}/ledger", Access::Workspace, Scope::Financial, bucket_ledger});
    local({"POST", "/api/v1/agreements", Access::Workspace, Scope::Financial, create_agreement});
    local({"PATCH", "/api/v1/agreements/{id}", Access::Workspace, Scope::Financial, patch_agreement});
    local({"POST", "/api/v1/agreements/{id}/terms", Access::Workspace, Scope::Financial, agreement_terms});
    r.add({"GET", "/api/v1/billing/sources", Access::Workspace, Scope::Financial, billable_sources});
}

}  // namespace kes::server
