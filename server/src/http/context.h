#pragma once
// What a handler receives and returns. Handlers are thin: they decode the body
// with its one decoder, call one service, and wrap its result in a Reply.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/options.h"
#include "db/database.h"
#include "domain.h"
#include "http/message.h"

namespace kes::server {

// Who may call a route.
enum class Access {
    Public,     // anyone
    User,       // any signed-in user, with or without a workspace
    Workspace,  // a signed-in user whose workspace exists ("ONBOARDING_REQUIRED" otherwise)
};

struct Reply {
    int status = 200;
    Json body = Json::object();
    std::optional<std::string> text;  // a non-JSON body (CSV, redirect page)
    std::string content_type = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
};

struct RequestContext {
    const HttpRequest& request;
    std::vector<std::string> params;  // the {…} segments of the route, in order
    std::string request_id;
    std::optional<Principal> principal;
    Json body = Json::object();
    Seconds now = 0;
    db::Connection& db;
    bool secure = false;  // served over TLS
    const Options& options;
    std::function<void(const std::string&)> log;  // one line to the server log
    const mail::Mailer& mail;

    [[nodiscard]] const std::string& workspace() const { return *principal->workspace_id; }
    [[nodiscard]] const std::string& param(std::size_t i) const { return params.at(i); }
    [[nodiscard]] std::string header(const std::string& name) const;
    [[nodiscard]] std::string query(const std::string& name) const;
    // The peer's IP address, as the socket reports it.
    [[nodiscard]] std::string client_address() const;
};

using Handler = std::function<Outcome<Reply>(RequestContext&)>;

struct Route {
    std::string method;
    std::string pattern;  // "/api/v1/clients/{id}"
    Access access = Access::Workspace;
    Scope scope = Scope::Read;
    Handler handler;
    // The reply carries a secret (a new token): never stored for idempotent replay.
    bool secret_reply = false;
    // The handler only works on local storage: a change with an idempotency key
    // then runs in one write transaction with the key's claim and stored reply,
    // so a duplicate waits for the first and replays it. Leave false for
    // handlers that call out over the network, which must not hold the writer lock.
    bool one_transaction = false;
};

}  // namespace kes::server
