// Routes of the client payment portal: no sign-in, the token in the path is
// the only key to one invoice.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/billing_replies.h"
#include "services/invoice_documents.h"
#include "services/portal.h"

namespace kes::server {
namespace {

// POST /api/portal/{token}/setup and /revoke-consent
Outcome<bool> decode_consent(const Json& body) {
    Fields f(body);
    const bool accepted = f.boolean_or("accepted", false);
    KES_CHECK(f);
    return accepted;
}

// POST /api/portal/{token}/demo-pay
Outcome<std::string> decode_demo_payment(const Json& body) {
    Fields f(body);
    auto outcome = f.one_of("outcome", {"success", "decline"});
    KES_CHECK(f);
    return outcome;
}

const std::string& address(const RequestContext& ctx) { return ctx.request.remote_addr; }

Outcome<Reply> read_portal(RequestContext& ctx) {
    const auto view = portal::open(ctx.db, ctx.param(0), address(ctx), ctx.now);
    if (!view) return std::unexpected(view.error());
    return json_reply(portal_json(*view));
}

Outcome<Reply> portal_pdf(RequestContext& ctx) {
    auto document =
        invoice_documents::portal_pdf(ctx.db, ctx.param(0), address(ctx), ctx.options.app_url, ctx.now);
    if (!document) return std::unexpected(document.error());
    return download_reply(std::move(document->bytes), "application/pdf", document->file_name);
}

Outcome<Reply> set_up_card(RequestContext& ctx) {
    const auto accepted = decode_consent(ctx.body);
    if (!accepted) return std::unexpected(accepted.error());
    const auto url = portal::set_up_card(ctx.db, providers::standard_providers(ctx.options.payments), ctx.param(0),
                                         *accepted, ctx.options.app_url + "/pay/" + ctx.param(0), address(ctx),
                                         ctx.now);
    if (!url) return std::unexpected(url.error());
    return json_reply({{"url", *url ? Json(**url) : Json(nullptr)}});
}

Outcome<Reply> revoke_consent(RequestContext& ctx) {
    // The box is not needed to revoke; the body is read only to refuse a malformed one.
    if (const auto body = decode_consent(ctx.body); !body) return std::unexpected(body.error());
    if (auto ok = portal::revoke_consent(ctx.db, ctx.param(0), address(ctx), ctx.now); !ok) {
        return std::unexpected(ok.error());
    }
    return json_reply({{"ok", true}, {"url", nullptr}});
}

Outcome<Reply> demo_pay(RequestContext& ctx) {
    const auto outcome = decode_demo_payment(ctx.body);
    if (!outcome) return std::unexpected(outcome.error());
    return ok_or(portal::demo_pay(ctx.db, ctx.param(0), *outcome, address(ctx), ctx.now));
}

}  // namespace

void add_portal_routes(Router& r) {
    r.add({"GET", "/api/portal/{token}", Access::Public, Scope::Read, read_portal});
    r.add({"GET", "/api/portal/{token}/pdf", Access::Public, Scope::Read, portal_pdf});
    // None runs in one transaction with its key: an unknown token's miss must be
    // counted even though the change is refused, and that refusal would roll it back.
    r.add({"POST", "/api/portal/{token}/setup", Access::Public, Scope::Read, set_up_card});
    r.add({"POST", "/api/portal/{token}/revoke-consent", Access::Public, Scope::Read, revoke_consent});
    r.add({"POST", "/api/portal/{token}/demo-pay", Access::Public, Scope::Read, demo_pay});
}

}  // namespace kes::server
