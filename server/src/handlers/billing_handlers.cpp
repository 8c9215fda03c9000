// Routes of milestones, hour buckets, support agreements and the billable sources.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/agreements.h"
#include "services/billing_replies.h"
#include "services/billing_sources.h"
#include "services/buckets.h"
#include "services/milestones.h"

namespace kes::server {
namespace {

// Each changing route runs in two steps: a decoder turns the JSON body into a typed value or an
// error, then a handler passes that value, the caller's workspace and the path id to a service and
// wraps the outcome as a reply. Decoders collect failures in a Fields object and test it once with
// KES_CHECK before returning, so a handler that gets a value holds one whose fields were all
// accepted. The two GET routes skip decoding and turn service data into JSON. The registration
// function at the end ties methods and paths to handlers.
constexpr std::int64_t kMaxBucketSeconds = 1000 * 3600;

// PATCH /api/v1/milestones/{id}
Outcome<bool> decode_milestone_ready(const Json& body) {
    Fields f(body);
    const bool ready = f.boolean("ready");
    KES_CHECK(f);
    return ready;
}

struct MilestoneSplit {
    std::string title;
    std::int64_t amount = 0;
};

// POST /api/v1/milestones/{id}/split
Outcome<MilestoneSplit> decode_milestone_split(const Json& body) {
    Fields f(body);
    MilestoneSplit split;
    split.title = f.trimmed("title", 1, 200);
    split.amount = f.money("amount");
    KES_CHECK(f);
    return split;
}

// POST /api/v1/buckets
Outcome<buckets::NewBucket> decode_new_bucket(const Json& body) {
    Fields f(body);
    buckets::NewBucket b;
    b.project_id = f.uuid("projectId");
    b.name = f.trimmed("name", 1, 120);
    // A new bucket needs at least one second and at most 1000 * 3600 = 3,600,000, so zero and
    // negative sizes are refused here, unlike in an adjustment.
    b.seconds = f.integer("seconds", 1, kMaxBucketSeconds);
    b.price = f.money("price");
    b.expires_at = f.optional_timestamp("expiresAt");
    KES_CHECK(f);
    return b;
}

// A signed change to a bucket: negative seconds remove time, positive seconds add it, and the
// decoder refuses zero.
struct BucketAdjustment {
    std::int64_t seconds = 0;
    std::string reason;
};

// POST /api/v1/buckets/{id}/adjust
Outcome<BucketAdjustment> decode_bucket_adjustment(const Json& body) {
    Fields f(body);
    BucketAdjustment a;
    a.seconds = f.integer("seconds", -kMaxBucketSeconds, kMaxBucketSeconds);
    a.reason = f.trimmed("reason", 5, 500);
    // The range above spans zero, so zero needs its own test: -3600 passes and takes away one
    // hour, 0 fails. The f.ok() guard keeps this message from being raised on top of an earlier
    // failure.
    if (f.ok() && a.seconds == 0) f.fail("Enter the hours to add or remove.");
    KES_CHECK(f);
    return a;
}

// POST /api/v1/agreements
Outcome<agreements::NewAgreement> decode_new_agreement(const Json& body) {
    Fields f(body);
    agreements::NewAgreement a;
    a.project_id = f.uuid("projectId");
    a.fee = f.money("fee");
    a.frequency = f.word<Frequency>("frequency");
    a.anchor = f.date("anchor");
    a.timezone = f.text("timezone", 64);
    // The zone name is looked up only once every earlier field was read well, so a missing or
    // overlong timezone is reported as such and not as an unknown zone.
    if (f.ok() && !is_time_zone(a.timezone)) f.fail("Choose a valid IANA time zone");
    KES_CHECK(f);
    return a;
}

// PATCH /api/v1/agreements/{id}
Outcome<AgreementStatus> decode_agreement_status(const Json& body) {
    Fields f(body);
    const auto status = f.word<AgreementStatus>("status");
    KES_CHECK(f);
    return status;
}

// An empty end_date means the request gave no end, either as null or by leaving the key out.
struct AgreementTerms {
    std::int64_t fee = 0;
    std::optional<std::int64_t> end_date;
};

// POST /api/v1/agreements/{id}/terms: `endDate` a date, or null (also when absent).
Outcome<AgreementTerms> decode_agreement_terms(const Json& body) {
    Fields f(body);
    AgreementTerms terms;
    terms.fee = f.money("fee");
    // The key is looked up by hand so that f.date runs only on a present, non-null value; a
    // malformed date still fails the request instead of counting as no end.
    const auto end = body.find("endDate");
    if (end != body.end() && !end->is_null()) terms.end_date = f.date("endDate");
    KES_CHECK(f);
    return terms;
}

Outcome<Reply> patch_milestone(RequestContext& ctx) {
    const auto ready = decode_milestone_ready(ctx.body);
    // This tests whether decoding succeeded, not the flag itself: a body with ready set to false
    // yields a filled outcome, passes this line and hands false to set_ready through *ready.
    if (!ready) return std::unexpected(ready.error());
    return ok_or(milestones::set_ready(ctx.db, ctx.workspace(), ctx.param(0), *ready));
}

Outcome<Reply> split_milestone(RequestContext& ctx) {
    const auto split = decode_milestone_split(ctx.body);
    if (!split) return std::unexpected(split.error());
    return created_or(milestones::split(ctx.db, ctx.workspace(), ctx.param(0), split->title, split->amount, ctx.now));
}

Outcome<Reply> create_bucket(RequestContext& ctx) {
    const auto bucket = decode_new_bucket(ctx.body);
    if (!bucket) return std::unexpected(bucket.error());
    return created_or(buckets::create(ctx.db, ctx.workspace(), *bucket, ctx.now));
}

Outcome<Reply> adjust_bucket(RequestContext& ctx) {
    // The sign-in check comes before decoding, so a caller whose sign-in is too old gets that
    // error even when the body is also invalid.
    if (auto recent = require_recent_sign_in(*ctx.principal, ctx.now); !recent) return std::unexpected(recent.error());
    const auto adjustment = decode_bucket_adjustment(ctx.body);
    if (!adjustment) return std::unexpected(adjustment.error());
    return ok_or(
        buckets::adjust(ctx.db, ctx.workspace(), ctx.param(0), adjustment->seconds, adjustment->reason, ctx.now));
}

Outcome<Reply> bucket_ledger(RequestContext& ctx) {
    const auto rows = buckets::ledger(ctx.db, ctx.workspace(), ctx.param(0));
    if (!rows) return std::unexpected(rows.error());
    return json_reply(ledger_json(*rows));
}

Outcome<Reply> create_agreement(RequestContext& ctx) {
    const auto agreement = decode_new_agreement(ctx.body);
    if (!agreement) return std::unexpected(agreement.error());
    return created_or(agreements::create(ctx.db, ctx.workspace(), *agreement, ctx.now));
}

Outcome<Reply> patch_agreement(RequestContext& ctx) {
    const auto status = decode_agreement_status(ctx.body);
    if (!status) return std::unexpected(status.error());
    return ok_or(agreements::set_status(ctx.db, ctx.workspace(), ctx.param(0), *status, ctx.now));
}

Outcome<Reply> agreement_terms(RequestContext& ctx) {
    const auto terms = decode_agreement_terms(ctx.body);
    if (!terms) return std::unexpected(terms.error());
    return ok_or(agreements::change_terms(ctx.db, ctx.workspace(), ctx.param(0), terms->fee, terms->end_date, ctx.now));
}

Outcome<Reply> billable_sources(RequestContext& ctx) {
    return json_reply(billable_sources_json(billing_sources::eligible(ctx.db, ctx.workspace())));
}

}  // namespace

void add_billing_routes(Router& r) {
    // Local storage only, so each change commits with its idempotency record.
    const auto local = [&r](Route route) {
        // The route is taken by value, so the flag is set on the lambda's own copy before it is
        // moved into the router. Changing routes go through this helper; the two GET routes call
        // r.add directly and keep the default.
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
