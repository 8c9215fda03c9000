#pragma once
// The steps of an /api request, in the order App::serve_api runs them:
//   find_route -> authenticate -> check_access (scope) -> check_origin ->
//   read_body -> change_key -> KeyedChange::claim (or its replay) ->
//   dispatch (in the change's transaction) -> KeyedChange::finish -> reply.
// Each step returns a value; a refusal is an ApiError, which App renders as the
// error envelope. No step writes to the HTTP response.

#include <optional>
#include <string>

#include "db/database.h"
#include "http/context.h"
#include "http/message.h"
#include "http/router.h"

namespace kes::server {

// 404 for a path outside the table, 405 for a known path and another method.
[[nodiscard]] Outcome<RouteMatch> find_route(const Router& router, const std::string& method, const std::string& path);

struct Caller {
    std::optional<Principal> principal;  // none: anonymous, or a credential that is not live
    bool bearer = false;                 // an Authorization bearer header was sent
};

// A bearer token wins over a cookie: the desktop never carries the browser's cookie.
[[nodiscard]] Caller authenticate(db::Connection& db, const HttpRequest& request, Seconds now);

// 401 without a caller, 403 without the route's scope, or without a workspace on a workspace route.
[[nodiscard]] Outcome<void> check_access(const Route& route, const Caller& caller);

// Cookie-carried changes must come from the app's own pages (`app_url`).
[[nodiscard]] Outcome<void> check_origin(const Route& route, const Caller& caller, const HttpRequest& request,
                                         const std::string& app_url);

// The JSON object a change sends; an empty object for reads and empty bodies.
[[nodiscard]] Outcome<Json> read_body(const HttpRequest& request);

// What identifies one change for idempotency: its key within the caller's
// workspace (or the user, before onboarding) and a hash of what it asks.
struct ChangeKey {
    std::string scope;
    std::string key;
    std::string request_hash;
};

// The change's key, or none (a read, no key sent, or an anonymous caller outside
// the payment portal, whose keys are scoped by the link's token).
// A key over 200 characters is refused.
[[nodiscard]] Outcome<std::optional<ChangeKey>> change_key(const HttpRequest& request, const Caller& caller);

// Runs the route's handler. The reply's body is rendered to text here, so the
// text sent and the text kept for replay are one.
[[nodiscard]] Outcome<Reply> dispatch(const Route& route, RequestContext& ctx);

}  // namespace kes::server
