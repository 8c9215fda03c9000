// Routes of the test-mode payment provider: account onboarding and status,
// and its signed webhook events.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "services/provider_account.h"
#include "services/webhooks.h"

namespace kes::server {
namespace {

Outcome<Reply> connect_account(RequestContext& ctx) {
    const auto url = provider_account::connect(ctx.db, ctx.options.payments, ctx.workspace(), ctx.options.app_url, ctx.now);
    if (!url) return std::unexpected(url.error());
    return json_reply({{"url", *url}});
}

Outcome<Reply> refresh_account(RequestContext& ctx) {
    return ok_or(provider_account::refresh(ctx.db, ctx.options.payments, ctx.workspace(), ctx.now));
}

// The signature covers the exact bytes sent, so the raw body is checked.
Outcome<Reply> receive_webhook(RequestContext& ctx) {
    const auto received =
        webhooks::receive(ctx.db, ctx.options.payments, ctx.request.body, ctx.header("Stripe-Signature"), ctx.now);
    if (!received) return std::unexpected(received.error());
    return json_reply({{"received", true}});
}

}  // namespace

void add_stripe_routes(Router& r) {
    r.add({"POST", "/api/v1/stripe/connect", Access::Workspace, Scope::Settings, connect_account});
    r.add({"POST", "/api/v1/stripe/refresh", Access::Workspace, Scope::Settings, refresh_account});
    r.add({"POST", "/api/stripe/webhook", Access::Public, Scope::Read, receive_webhook});
}

}  // namespace kes::server
