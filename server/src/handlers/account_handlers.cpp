// Routes of sign-in, sign-out, onboarding, devices and delivery operations.

#include <cctype>

#include "handlers/routes.h"
#include "http/fields.h"
#include "services/accounts.h"
#include "services/deliveries.h"

namespace kes::server {
namespace {

Reply ok_reply() {
    Reply reply;
    reply.body = Json{{"ok", true}};
    return reply;
}

Outcome<Reply> config(RequestContext& ctx) {
    Reply reply;
    reply.body = Json{{"appUrl", ctx.options.app_url}, {"googleEnabled", false}, {"demoEnabled", ctx.options.demo}};
    return reply;
}

// 2xx only for a live device token: the desktop checks a pasted token with it.
Outcome<Reply> session(RequestContext& ctx) {
    if (!ctx.principal || ctx.principal->via_cookie) {
        return api_error(401, "UNAUTHORIZED", "This token is not valid. Create a new one in your workspace.");
    }
    Reply reply;
    reply.body = Json{{"user", {{"name", ctx.principal->user_name}}},
                      {"workspaceId", ctx.principal->workspace_id ? Json(*ctx.principal->workspace_id) : Json()}};
    return reply;
}

Outcome<Reply> demo_sign_in(RequestContext& ctx) {
    if (!ctx.options.demo) {
        return api_error(403, "DEMO_DISABLED", "The demo workspace is not offered by this server.");
    }
    const auto result = accounts::demo_sign_in(ctx.db, ctx.now);
    Reply reply;
    reply.body = Json{{"token", result.device_token}};
    reply.headers.emplace_back("Set-Cookie", accounts::session_cookie(result.session_token, ctx.secure));
    return reply;
}

Outcome<Reply> sign_out(RequestContext& ctx) {
    if (ctx.principal) {
        db::Transaction tx(ctx.db);
        store::revoke_credential_id(ctx.db, ctx.principal->credential_id, ctx.now);
        tx.commit();
    }
    Reply reply = ok_reply();
    reply.headers.emplace_back("Set-Cookie", accounts::session_cookie("", ctx.secure));
    return reply;
}

Outcome<Reply> social_sign_in(RequestContext&) {
    return api_error(400, "GOOGLE_DISABLED", "Google sign-in is not configured on this workspace. Use an email link instead.");
}

// Only paths of this app are allowed as destinations, never another site.
bool is_app_path(const std::string& path) {
    return path.size() <= 200 && path.starts_with('/') && !path.starts_with("//") &&
           path.find('\\') == std::string::npos && path.find_first_of("\r\n\t ") == std::string::npos;
}

Outcome<Reply> magic_link(RequestContext& ctx) {
    Fields f(ctx.body);
    store::SignInLink link;
    link.email = f.email("email");
    link.callback_url = f.text("callbackURL", 200, "/today");
    link.new_user_callback_url = f.text("newUserCallbackURL", 200, "/onboard");
    if (f.ok() && (!is_app_path(link.callback_url) || !is_app_path(link.new_user_callback_url))) {
        f.fail("Sign-in links can only lead to a page of this workspace.");
    }
    if (auto checked = f.check(); !checked) return std::unexpected(checked.error());
    for (auto& c : link.email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string token = accounts::create_sign_in_link(ctx.db, link, ctx.now);
    // No mail transport: the development outbox is the server log.
    ctx.log("outbox sign-in link for " + link.email + ": " + ctx.options.app_url +
            "/api/auth/magic-link/verify?token=" + token);
    return ok_reply();
}

Outcome<Reply> verify_magic_link(RequestContext& ctx) {
    auto result = accounts::use_sign_in_link(ctx.db, ctx.query("token"), ctx.now);
    if (!result) return std::unexpected(result.error());
    Reply reply;
    reply.status = 303;
    reply.headers.emplace_back("Set-Cookie", accounts::session_cookie(result->session_token, ctx.secure));
    reply.headers.emplace_back("Location", result->redirect);
    reply.body = Json{{"redirect", result->redirect}};
    return reply;
}

Outcome<Reply> onboard(RequestContext& ctx) {
    Fields f(ctx.body);
    accounts::Onboarding input;
    input.name = f.trimmed("name", 1, 120);
    input.business_email = f.email("businessEmail");
    input.business_address = f.text("businessAddress", 2000);
    input.timezone = f.text("timezone", 64);
    if (f.ok() && !is_time_zone(input.timezone)) f.fail("Choose a valid IANA time zone");
    input.default_rate = f.money("defaultRate");
    if (auto checked = f.check(); !checked) return std::unexpected(checked.error());
    auto id = accounts::onboard(ctx.db, *ctx.principal, input, ctx.now);
    if (!id) return std::unexpected(id.error());
    Reply reply;
    reply.status = 201;
    reply.body = Json{{"id", *id}};
    return reply;
}

Outcome<Reply> list_devices(RequestContext& ctx) {
    Reply reply;
    reply.body = Json::array();
    for (const auto& d : store::list_devices(ctx.db, ctx.principal->user_id)) {
        Json scopes = Json::array();
        for (auto scope : accounts::parse_scopes(d.scopes)) scopes.push_back(accounts::scope_words({scope}));
        reply.body.push_back({{"id", d.id},
                              {"name", d.name},
                              {"scopes", scopes},
                              {"expires_at", format_timestamp(d.expires_at)},
                              {"revoked_at", d.revoked_at ? Json(format_timestamp(*d.revoked_at)) : Json()}});
    }
    return reply;
}

Outcome<Reply> create_device(RequestContext& ctx) {
    Fields f(ctx.body);
    const auto name = f.trimmed("name", 1, 120);
    const auto kind = f.one_of("kind", {"desktop", "cli"});
    if (auto checked = f.check(); !checked) return std::unexpected(checked.error());
    db::Transaction tx(ctx.db);
    const auto issued = accounts::issue_device_token(ctx.db, ctx.principal->user_id, name, kind, ctx.now);
    tx.commit();
    Reply reply;
    reply.status = 201;
    reply.body = Json{{"id", issued.id}, {"token", issued.token}};
    return reply;
}

Outcome<Reply> revoke_device(RequestContext& ctx) {
    db::Transaction tx(ctx.db);
    if (!store::revoke_credential(ctx.db, ctx.principal->user_id, ctx.param(0), ctx.now)) {
        return not_found("This device was not found or is already revoked.");
    }
    tx.commit();
    return ok_reply();
}

Outcome<Reply> revoke_all_sessions(RequestContext& ctx) {
    db::Transaction tx(ctx.db);
    store::revoke_all_credentials(ctx.db, ctx.principal->user_id, ctx.now);
    tx.commit();
    Reply reply = ok_reply();
    reply.headers.emplace_back("Set-Cookie", accounts::session_cookie("", ctx.secure));
    return reply;
}

Outcome<Reply> operations(RequestContext& ctx) {
    Json delivery = Json::array();
    for (const auto& d : store::list_deliveries(ctx.db, ctx.workspace(), ctx.principal->user_id)) {
        delivery.push_back({{"id", d.id},
                            {"kind", d.kind},
                            {"state", d.state},
                            {"error_code", d.error_code ? Json(*d.error_code) : Json()},
                            {"created_at", format_timestamp(d.created_at)}});
    }
    Reply reply;
    reply.body = Json{{"delivery", delivery}, {"webhooks", Json::array()}};
    return reply;
}

Outcome<Reply> retry_delivery(RequestContext& ctx) {
    auto retried = deliveries::retry(ctx.db, ctx.workspace(), ctx.principal->user_id, ctx.param(0), ctx.log);
    if (!retried) return std::unexpected(retried.error());
    return ok_reply();
}

}  // namespace

void add_account_routes(Router& r) {
    r.add({"GET", "/api/config", Access::Public, Scope::Read, config});
    r.add({"GET", "/api/session", Access::Public, Scope::Read, session});
    r.add({"POST", "/api/demo/sign-in", Access::Public, Scope::Read, demo_sign_in, true});
    r.add({"POST", "/api/sign-out", Access::Public, Scope::Read, sign_out});
    r.add({"POST", "/api/auth/sign-in/social", Access::Public, Scope::Read, social_sign_in});
    r.add({"POST", "/api/auth/sign-in/magic-link", Access::Public, Scope::Read, magic_link});
    r.add({"GET", "/api/auth/magic-link/verify", Access::Public, Scope::Read, verify_magic_link});
    r.add({"POST", "/api/onboard", Access::User, Scope::Settings, onboard});
    r.add({"GET", "/api/v1/devices", Access::User, Scope::Settings, list_devices});
    r.add({"POST", "/api/v1/devices", Access::User, Scope::Settings, create_device, true});
    r.add({"DELETE", "/api/v1/devices/{id}", Access::User, Scope::Settings, revoke_device});
    r.add({"POST", "/api/v1/sessions/revoke", Access::User, Scope::Settings, revoke_all_sessions});
    r.add({"GET", "/api/v1/operations", Access::Workspace, Scope::Read, operations});
    r.add({"POST", "/api/v1/delivery/{id}/retry", Access::Workspace, Scope::Write, retry_delivery});
}

}  // namespace kes::server
