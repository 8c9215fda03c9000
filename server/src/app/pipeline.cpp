/*
 * Takes an API request from route lookup to a rendered reply through functions that hand on a
 * value or a refusal. The caller found by authenticate is what check_access, check_origin and
 * change_key judge by, so it must be resolved before them. Routes decide which of those checks
 * apply, and the request's method decides whether it counts as a change, which alone needs an
 * origin, a body or an idempotency key.
 */
#include "app/pipeline.h"

#include "services/accounts.h"
#include "storage/accounts_store.h"
#include "util/crypto.h"

namespace kes::server {
namespace {

constexpr std::size_t kMaxKeyLength = 200;

bool has_scope(const Principal& p, Scope scope) {
    for (auto s : p.scopes) {
        if (s == scope) return true;
    }
    return false;
}

// The token of a portal path "/api/portal/{token}/…", read as the router reads paths.
std::optional<std::string> portal_token(const std::string& path) {
    // The size test comes first so that the three indexes below exist; "/api/portal/abc/pay"
    // yields "abc".
    auto segments = split_path(path);
    if (segments.size() < 3 || segments[0] != "api" || segments[1] != "portal") return std::nullopt;
    return std::move(segments[2]);
}

// Any method other than GET and HEAD counts as a change, so an unusual one gets the stricter
// handling.
bool is_change(const HttpRequest& request) { return request.method != "GET" && request.method != "HEAD"; }

// Scans "a=1; b=2" pair by pair and returns the first value whose whole name matches. The split is
// at the first '=', so a value may itself contain that character. A missing cookie and an empty
// one both give an empty string, which authenticate treats as no credential.
std::string cookie_value(const HttpRequest& request, const std::string& name) {
    const auto header = request.get_header_value("Cookie");
    std::size_t pos = 0;
    while (pos < header.size()) {
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == ';')) ++pos;
        auto end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        const auto pair = header.substr(pos, end - pos);
        const auto eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
        // For the last pair this passes the header's end, which ends the loop.
        pos = end + 1;
    }
    return {};
}

}  // namespace

Outcome<RouteMatch> find_route(const Router& router, const std::string& method, const std::string& path) {
    bool path_known = false;
    auto match = router.find(method, path, path_known);
    if (match) return std::move(*match);
    if (path_known) return api_error(405, "METHOD_NOT_ALLOWED", "This action is not available here.");
    return api_error(404, "NOT_FOUND", "This address is not part of the workspace.");
}

Caller authenticate(db::Connection& db, const HttpRequest& request, Seconds now) {
    Caller caller;
    const auto authorization = request.get_header_value("Authorization");
    // The prefix is 7 characters, so a header holding nothing after it is not a bearer and the
    // cookie is still tried.
    caller.bearer = authorization.size() > 7 && authorization.compare(0, 7, "Bearer ") == 0;
    // A bearer token that resolves to nobody leaves the principal empty; the cookie is not a
    // fallback for it.
    if (caller.bearer) {
        caller.principal = accounts::authenticate(db, authorization.substr(7), false, now);
    } else if (const auto cookie = cookie_value(request, accounts::kSessionCookie); !cookie.empty()) {
        caller.principal = accounts::authenticate(db, cookie, true, now);
    }
    return caller;
}

Outcome<void> check_access(const Route& route, const Caller& caller) {
    if (route.access == Access::Public) return {};
    if (!caller.principal) return api_error(401, "UNAUTHORIZED", "Sign in to continue.");
    // The principal is dereferenced here, so the 401 test has to stay above.
    if (!has_scope(*caller.principal, route.scope)) {
        return api_error(403, "FORBIDDEN",
                         "This device token is not allowed to do that. Sign in on the workspace to continue.");
    }
    if (route.access == Access::Workspace && !caller.principal->workspace_id) {
        return api_error(403, "ONBOARDING_REQUIRED", "Create your workspace to continue.");
    }
    return {};
}

Outcome<void> check_origin(const Route& route, const Caller& caller, const HttpRequest& request,
                           const std::string& app_url) {
    if (!is_change(request)) return {};
    const auto origin = request.get_header_value("Origin");
    // A change signed in by cookie needs an Origin equal to app_url, so a missing header is
    // refused too.
    const bool cookie_change = caller.principal && caller.principal->via_cookie;
    // A sign-in from a browser may come without an Origin, never with another one.
    const bool cookie_sign_in = route.access == Access::Public && !caller.bearer;
    if ((cookie_change && origin != app_url) || (cookie_sign_in && !origin.empty() && origin != app_url)) {
        return api_error(403, "ORIGIN_REJECTED", "This request did not come from your workspace's app.");
    }
    return {};
}

Outcome<Json> read_body(const HttpRequest& request) {
    if (!is_change(request) || request.body.empty()) return Json::object();
    // With exceptions turned off, malformed text comes back as a discarded value, which must be
    // tested before the type.
    Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded()) return api_error(400, "INVALID_JSON", "Send the request body as valid JSON.");
    if (!body.is_object()) return invalid("Send the request body as a JSON object.");
    return body;
}

Outcome<std::optional<ChangeKey>> change_key(const HttpRequest& request, const Caller& caller) {
    auto key = request.get_header_value("Idempotency-Key");
    if (!is_change(request) || key.empty()) return std::nullopt;
    if (key.size() > kMaxKeyLength) return invalid("The idempotency key is too long.");
    // Method, path and body all enter the hash, so a key reused for a different request gives a
    // different hash.
    auto hash = sha256_hex(request.method + " " + request.path + "\n" + request.body);
    if (caller.principal) {
        const auto& p = *caller.principal;
        // The prefixes keep workspace, user and portal scopes apart even if their identifiers were
        // equal.
        return ChangeKey{p.workspace_id ? "workspace:" + *p.workspace_id : "user:" + p.user_id, std::move(key),
                         std::move(hash)};
    }
    // A client in the payment portal has no sign-in; the link's token stands in
    // for it, so a double click on "Pay" runs once. Kept only as a hash.
    if (const auto token = portal_token(request.path)) {
        return ChangeKey{"portal:" + sha256_hex(*token), std::move(key), std::move(hash)};
    }
    return std::nullopt;
}

Outcome<Reply> dispatch(const Route& route, RequestContext& ctx) {
    auto outcome = route.handler(ctx);
    // Text already set by the handler is kept. The replace mode substitutes invalid UTF-8 instead
    // of throwing.
    if (outcome && !outcome->text) {
        outcome->text = outcome->body.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
    return outcome;
}

}  // namespace kes::server
