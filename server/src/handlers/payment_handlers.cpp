// Routes from approval to payment: approve, client link, external payment,
// reconcile, and the demo workspace's simulated card consent.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/approvals.h"
#include "services/payments.h"
#include "services/portal.h"

namespace kes::server {
namespace {

// POST /api/v1/invoices/{id}/approve
Outcome<approvals::Approval> decode_invoice_approval(const Json& body) {
    Fields f(body);
    approvals::Approval approval;
    // The revision travels with the action and the confirmed total, so the service receives what
    // the approver saw along with the decision.
    approval.revision = f.integer("revision", 1, INT64_MAX);
    approval.action = f.word<ApprovalAction>("action");
    // Any whole number: a total past the cap is refused with the drafts' own message.
    approval.confirmed_total = f.integer("confirmedTotal", 0, INT64_MAX);
    KES_CHECK(f);
    return approval;
}

// POST /api/v1/invoices/{id}/external-payment
Outcome<std::string> decode_external_payment(const Json& body) {
    Fields f(body);
    // The reference is mandatory and must have 3 to 200 characters, so an empty one is refused
    // before any payment is recorded.
    auto reference = f.trimmed("reference", 3, 200);
    KES_CHECK(f);
    return reference;
}

// Needs a recent sign-in, tested before the body is decoded; a stale sign-in is therefore reported
// ahead of any body error.
Outcome<Reply> approve_invoice(RequestContext& ctx) {
    if (auto recent = require_recent_sign_in(*ctx.principal, ctx.now); !recent) return std::unexpected(recent.error());
    const auto approval = decode_invoice_approval(ctx.body);
    if (!approval) return std::unexpected(approval.error());
    return ok_or(approvals::approve(ctx.db, ctx.workspace(), ctx.param(0), *approval, ctx.now));
}

Outcome<Reply> client_link(RequestContext& ctx) {
    const auto token = portal::make_link(ctx.db, ctx.workspace(), ctx.param(0), ctx.now);
    if (!token) return std::unexpected(token.error());
    // The parts are joined as they are, so an app_url ending in a slash would give two slashes
    // before "pay".
    return json_reply({{"url", ctx.options.app_url + "/pay/" + *token}});
}

// Recording a payment by hand carries the same recent sign-in rule as approval, again checked
// first.
Outcome<Reply> external_payment(RequestContext& ctx) {
    if (auto recent = require_recent_sign_in(*ctx.principal, ctx.now); !recent) return std::unexpected(recent.error());
    const auto reference = decode_external_payment(ctx.body);
    if (!reference) return std::unexpected(reference.error());
    return ok_or(payments::record_external(ctx.db, ctx.workspace(), ctx.param(0), *reference, ctx.now));
}

// The provider set is built from the configured payment options for this call, and no request body
// is read.
Outcome<Reply> reconcile_invoice(RequestContext& ctx) {
    return ok_or(payments::reconcile(ctx.db, providers::standard_providers(ctx.options.payments), ctx.workspace(),
                                     ctx.param(0), ctx.now));
}

Outcome<Reply> demo_consent(RequestContext& ctx) {
    return ok_or(payments::simulate_consent(ctx.db, ctx.workspace(), ctx.param(0), ctx.now));
}

}  // namespace

void add_payment_routes(Router& r) {
    const auto local = [&r](Route route) {
        // Marks routes whose work runs in one transaction. Reconcile is kept out of this helper
        // because it waits on a network call; a new route that calls a provider belongs with it.
        route.one_transaction = true;
        r.add(std::move(route));
    };
    local({"POST", "/api/v1/invoices/{id}/approve", Access::Workspace, Scope::Financial, approve_invoice});
    // The reply holds the link's token: never kept for replay.
    r.add({"POST", "/api/v1/invoices/{id}/access", Access::Workspace, Scope::Financial, client_link, true, true});
    local({"POST", "/api/v1/invoices/{id}/external-payment", Access::Workspace, Scope::Financial, external_payment});
    // Asks the provider over the network.
    r.add({"POST", "/api/v1/invoices/{id}/reconcile", Access::Workspace, Scope::Financial, reconcile_invoice});
    local({"POST", "/api/v1/demo/consent/{id}", Access::Workspace, Scope::Financial, demo_consent});
}

}  // namespace kes::server
