// Routes of sign-in, sign-out, onboarding, devices and delivery operations.

#include <cctype>

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/accounts.h"
#include "services/deliveries.h"
#include "services/sign_in_limits.h"

namespace kes::server {
namespace {

// Only paths of this app are allowed as destinations, never another site.
bool is_app_path(const std::string& path) {
    // A browser reads "//host/x" as another site and treats a backslash like a slash, so "/today"
    // passes while "//host/x" and "/\host" do not. Line breaks are refused because the path can
    // end up in a Location header. The limit of 200 matches the one the callers give when reading
    // the fields.
    return path.size() <= 200 && path.starts_with('/') && !path.starts_with("//") &&
           path.find('\\') == std::string::npos && path.find_first_of("\r\n\t ") == std::string::npos;
}

// POST /api/auth/sign-in/magic-link
Outcome<SignInLink> decode_sign_in_link(const Json& body) {
    Fields f(body);
    SignInLink link;
    link.email = f.email("email");
    link.callback_url = f.text("callbackURL", 200, "/today");
    link.new_user_callback_url = f.text("newUserCallbackURL", 200, "/onboard");
    // The paths are judged only when no field has failed so far, so the destination message is not
    // raised over a field that could not be read.
    if (f.ok() && (!is_app_path(link.callback_url) || !is_app_path(link.new_user_callback_url))) {
        f.fail("Sign-in links can only lead to a page of this workspace.");
    }
    KES_CHECK(f);
    for (auto& c : link.email) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return link;
}

// POST /api/onboard
Outcome<accounts::Onboarding> decode_onboarding(const Json& body) {
    Fields f(body);
    accounts::Onboarding input;
    input.name = f.trimmed("name", 1, 120);
    input.business_email = f.email("businessEmail");
    input.business_address = f.text("businessAddress", 2000);
    input.timezone = f.text("timezone", 64);
    // Checked only once the earlier fields have been read without failure, so the zone message
    // does not stand in for theirs.
    if (f.ok() && !is_time_zone(input.timezone)) f.fail("Choose a valid IANA time zone");
    input.default_rate = f.money("defaultRate");
    KES_CHECK(f);
    return input;
}

// POST /api/v1/devices
Outcome<accounts::NewDevice> decode_new_device(const Json& body) {
    Fields f(body);
    accounts::NewDevice device;
    device.name = f.trimmed("name", 1, 120);
    device.kind = f.word<DeviceKind>("kind");
    KES_CHECK(f);
    return device;
}

// Google is reported as off whatever the options say, in step with social_sign_in, which refuses
// every call. For AI, only the presence of its options is reported.
Outcome<Reply> config(RequestContext& ctx) {
    return json_reply({{"appUrl", ctx.options.app_url},
                       {"googleEnabled", false},
                       {"demoEnabled", ctx.options.demo},
                       {"aiAvailable", ctx.options.ai.has_value()}});
}

// 2xx only for a live device token: the desktop checks a pasted token with it.
Outcome<Reply> session(RequestContext& ctx) {
    // The route is public, so the missing principal has to be caught here. A browser session is
    // refused too, although it is signed in: otherwise a bad pasted token could seem to work on
    // the strength of a cookie.
    if (!ctx.principal || ctx.principal->via_cookie) {
        return api_error(401, "UNAUTHORIZED", "This token is not valid. Create a new one in your workspace.");
    }
    // A user without a workspace gets an explicit null, so the key is present in every successful
    // reply.
    return json_reply({{"user", {{"name", ctx.principal->user_name}}},
                       {"workspaceId", ctx.principal->workspace_id ? Json(*ctx.principal->workspace_id) : Json()}});
}

Outcome<Reply> demo_sign_in(RequestContext& ctx) {
    if (!ctx.options.demo) {
        return api_error(403, "DEMO_DISABLED", "The demo workspace is not offered by this server.");
    }
    // Counted before anything is created, so a refused caller leaves no new demo sign-in behind.
    if (auto ok = sign_in_limits::count_demo_sign_in(ctx.db, ctx.client_address(), ctx.now); !ok) {
        return std::unexpected(ok.error());
    }
    const auto result = accounts::demo_sign_in(ctx.db, ctx.now);
    // One sign-in hands out two credentials: the device token in the body and the browser session
    // in the cookie.
    Reply reply = json_reply({{"token", result.device_token}});
    reply.headers.emplace_back("Set-Cookie", accounts::session_cookie(result.session_token, ctx.secure));
    return reply;
}

Outcome<Reply> sign_out(RequestContext& ctx) {
    // Without a principal there is nothing to end, but the reply is still a success and still
    // sends the empty session cookie, so signing out twice does no harm.
    if (ctx.principal) accounts::sign_out(ctx.db, *ctx.principal, ctx.now);
    Reply reply = ok_reply();
    reply.headers.emplace_back("Set-Cookie", accounts::session_cookie("", ctx.secure));
    return reply;
}

Outcome<Reply> social_sign_in(RequestContext&) {
    return api_error(400, "GOOGLE_DISABLED", "Google sign-in is not configured on this workspace. Use an email link instead.");
}

Outcome<Reply> magic_link(RequestContext& ctx) {
    const auto link = decode_sign_in_link(ctx.body);
    if (!link) return std::unexpected(link.error());
    // The order matters: the attempt is counted before the link is made and mailed, so a refused
    // request creates no link and sends nothing. A mail failure further down does not take back
    // the count or the link.
    if (auto ok = sign_in_limits::count_sign_in_link(ctx.db, link->email, ctx.client_address(), ctx.now); !ok) {
        return std::unexpected(ok.error());
    }
    const auto issued = accounts::create_sign_in_link(ctx.db, *link, ctx.now);
    // The path and the "token" parameter must match the verify route below and what
    // verify_magic_link reads. The token is appended without escaping, so it has to consist of
    // characters that are valid in a query.
    const auto url = ctx.options.app_url + "/api/auth/magic-link/verify?token=" + issued.token;
    const auto sent = deliveries::deliver(ctx.db, ctx.mail, issued.delivery_id,
                                          {link->email, "Your Kestrum sign-in link",
                                           "Open this link to sign in to Kestrum:\n\n" + url +
                                               "\n\nIt works once, for a short while. If you did not ask for it, "
                                               "ignore this message.",
                                           "",
                                           {}},
                                          ctx.now, ctx.log);
    if (!sent) return api_error(502, "MAIL_FAILED", "The sign-in link could not be sent. Try again in a moment.");
    return ok_reply();
}

Outcome<Reply> verify_magic_link(RequestContext& ctx) {
    const auto result = accounts::use_sign_in_link(ctx.db, ctx.query("token"), ctx.now);
    if (!result) return std::unexpected(result.error());
    Reply reply = json_reply({{"redirect", result->redirect}});
    // 303 makes the browser fetch the destination with GET. The cookie travels on the same reply,
    // so that next request already carries the new session.
    reply.status = 303;
    reply.headers.emplace_back("Set-Cookie", accounts::session_cookie(result->session_token, ctx.secure));
    reply.headers.emplace_back("Location", result->redirect);
    return reply;
}

Outcome<Reply> onboard(RequestContext& ctx) {
    const auto input = decode_onboarding(ctx.body);
    if (!input) return std::unexpected(input.error());
    // The principal is used without a check, here and in the device handlers; that relies on their
    // routes being registered with Access::User.
    return created_or(accounts::onboard(ctx.db, *ctx.principal, *input, ctx.now));
}

Outcome<Reply> list_devices(RequestContext& ctx) {
    return json_reply(accounts::list_devices(ctx.db, ctx.principal->user_id));
}

Outcome<Reply> create_device(RequestContext& ctx) {
    const auto device = decode_new_device(ctx.body);
    if (!device) return std::unexpected(device.error());
    const auto issued = accounts::create_device(ctx.db, *ctx.principal, *device, ctx.now);
    Reply reply = json_reply({{"id", issued.id}, {"token", issued.token}});
    reply.status = 201;
    return reply;
}

Outcome<Reply> revoke_device(RequestContext& ctx) {
    // The user's id goes along with the id from the path, so the service can tell whose device is
    // meant.
    return ok_or(accounts::revoke_device(ctx.db, ctx.principal->user_id, ctx.param(0), ctx.now));
}

Outcome<Reply> revoke_all_sessions(RequestContext& ctx) {
    // This covers the credential making the request as well, hence the empty cookie in the reply.
    accounts::revoke_all_credentials(ctx.db, ctx.principal->user_id, ctx.now);
    Reply reply = ok_reply();
    reply.headers.emplace_back("Set-Cookie", accounts::session_cookie("", ctx.secure));
    return reply;
}

Outcome<Reply> operations(RequestContext& ctx) {
    return json_reply(deliveries::operations(ctx.db, ctx.workspace(), ctx.principal->user_id));
}

Outcome<Reply> retry_delivery(RequestContext& ctx) {
    // The app's address is passed because a retried mail is built anew, and a sign-in mail needs
    // it for its link, as in magic_link.
    return json_or(deliveries::retry(ctx.db, ctx.mail, ctx.options.app_url, ctx.workspace(), ctx.principal->user_id,
                                     ctx.param(0), ctx.now, ctx.log));
}

}  // namespace

// Public routes can run with or without a principal, so their handlers must test for it; the
// access level of the others is what lets them use the principal or workspace directly. The
// trailing true is given to just the two routes whose reply bodies carry a new device token.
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
