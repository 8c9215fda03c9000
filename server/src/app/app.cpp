#include "app/app.h"

#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "db/migrations.h"
#include "handlers/routes.h"
#include "services/accounts.h"
#include "storage/idempotency_store.h"
#include "util/crypto.h"

namespace kes::server {
namespace {

constexpr std::size_t kPoolSize = 16;

bool has_scope(const Principal& p, Scope scope) {
    for (auto s : p.scopes) {
        if (s == scope) return true;
    }
    return false;
}

// The path as logged: no query string (it may hold a sign-in token) and the
// secret segment of portal paths masked.
std::string loggable_path(const std::string& path) {
    for (const char* prefix : {"/api/portal/", "/pay/"}) {
        const std::string p(prefix);
        if (path.starts_with(p)) {
            const auto end = path.find('/', p.size());
            return p + "…" + (end == std::string::npos ? "" : path.substr(end));
        }
    }
    return path;
}

std::string cookie_value(const httplib::Request& request, const std::string& name) {
    const auto header = request.get_header_value("Cookie");
    std::size_t pos = 0;
    while (pos < header.size()) {
        while (pos < header.size() && (header[pos] == ' ' || header[pos] == ';')) ++pos;
        auto end = header.find(';', pos);
        if (end == std::string::npos) end = header.size();
        const auto pair = header.substr(pos, end - pos);
        const auto eq = pair.find('=');
        if (eq != std::string::npos && pair.substr(0, eq) == name) return pair.substr(eq + 1);
        pos = end + 1;
    }
    return {};
}

ApiError change_in_flight() {
    return {409, "IDEMPOTENCY_IN_FLIGHT", "This change is still being processed. Try again in a moment."};
}

void send_error(httplib::Response& response, const ApiError& error, const std::string& request_id, int& status) {
    status = error.status;
    response.status = error.status;
    response.set_content(render_error(error, request_id), "application/json");
}

std::string content_type_for(const std::filesystem::path& file) {
    const auto ext = file.extension().string();
    if (ext == ".html") return "text/html; charset=utf-8";
    if (ext == ".js" || ext == ".mjs") return "text/javascript; charset=utf-8";
    if (ext == ".css") return "text/css; charset=utf-8";
    if (ext == ".json" || ext == ".map") return "application/json";
    if (ext == ".webmanifest") return "application/manifest+json";
    if (ext == ".svg") return "image/svg+xml";
    if (ext == ".png") return "image/png";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".ico") return "image/x-icon";
    if (ext == ".woff2") return "font/woff2";
    if (ext == ".woff") return "font/woff";
    if (ext == ".txt") return "text/plain; charset=utf-8";
    return "application/octet-stream";
}

bool read_file(const std::filesystem::path& file, std::string& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return true;
}

}  // namespace

std::string RequestContext::header(const std::string& name) const { return request.get_header_value(name); }

std::string RequestContext::query(const std::string& name) const { return request.get_param_value(name); }

void add_security_headers(httplib::Response& response) {
    response.set_header("Content-Security-Policy",
                        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                        "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
                        "base-uri 'self'; form-action 'self'; frame-ancestors 'none'");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Referrer-Policy", "same-origin");
}

App::App(Options options) : options_(std::move(options)), log_(options_.quiet) {
    std::filesystem::create_directories(options_.data_dir);
    std::filesystem::permissions(options_.data_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const auto file = options_.data_dir / "kestrum.sqlite3";
    {
        db::Connection conn(file);
        db::migrate(conn);
    }
    pool_ = std::make_unique<db::Pool>(file, kPoolSize);
    add_all_routes(router_);
}

void App::handle(const httplib::Request& request, httplib::Response& response) {
    const auto started = std::chrono::steady_clock::now();
    const std::string request_id = new_uuid();
    int status = 500;
    add_security_headers(response);
    response.set_header("X-Request-Id", request_id);
    try {
        if (request.path == "/api" || request.path.starts_with("/api/")) {
            response.set_header("Cache-Control", "no-store");
            handle_api(request, response, request_id, status);
        } else {
            handle_static(request, response, request_id, status);
        }
    } catch (const std::exception& e) {
        log_.line("error " + request_id + " " + e.what());
        response.headers.erase("Set-Cookie");
        send_error(response, {500, "INTERNAL", "Something went wrong on the server. Try again in a moment."},
                   request_id, status);
    }
    const auto elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::ostringstream line;
    line.precision(1);
    line << format_timestamp(std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count())
         << ' ' << request_id << ' ' << request.method << ' ' << loggable_path(request.path) << ' ' << status << ' '
         << std::fixed << elapsed << "ms";
    log_.line(line.str());
}

void App::handle_api(const httplib::Request& request, httplib::Response& response, const std::string& request_id,
                     int& status) {
    bool path_known = false;
    const auto match = router_.find(request.method, request.path, path_known);
    if (!match) {
        if (path_known) {
            send_error(response, {405, "METHOD_NOT_ALLOWED", "This action is not available here."}, request_id,
                       status);
        } else {
            send_error(response, {404, "NOT_FOUND", "This address is not part of the workspace."}, request_id, status);
        }
        return;
    }
    const Route& route = *match->route;
    const Seconds now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    auto lease = pool_->acquire();
    db::Connection& db = *lease;

    // A bearer token wins over a cookie: the desktop never carries the browser's cookie.
    std::optional<Principal> principal;
    const auto authorization = request.get_header_value("Authorization");
    const bool has_bearer = authorization.size() > 7 && authorization.compare(0, 7, "Bearer ") == 0;
    if (has_bearer) {
        principal = accounts::authenticate(db, authorization.substr(7), false, now);
    } else if (const auto cookie = cookie_value(request, accounts::kSessionCookie); !cookie.empty()) {
        principal = accounts::authenticate(db, cookie, true, now);
    }

    if (route.access != Access::Public) {
        if (!principal) {
            send_error(response, {401, "UNAUTHORIZED", "Sign in to continue."}, request_id, status);
            return;
        }
        if (!has_scope(*principal, route.scope)) {
            send_error(response,
                       {403, "FORBIDDEN", "This device token is not allowed to do that. Sign in on the workspace to continue."},
                       request_id, status);
            return;
        }
        if (route.access == Access::Workspace && !principal->workspace_id) {
            send_error(response, {403, "ONBOARDING_REQUIRED", "Create your workspace to continue."}, request_id,
                       status);
            return;
        }
    }

    // Cookie-carried changes must come from the app's own pages.
    const bool is_change = request.method != "GET" && request.method != "HEAD";
    if (is_change) {
        const auto origin = request.get_header_value("Origin");
        const bool cookie_change = principal && principal->via_cookie;
        const bool cookie_sign_in = route.access == Access::Public && !has_bearer;
        if ((cookie_change && origin != options_.app_url) || (cookie_sign_in && !origin.empty() && origin != options_.app_url)) {
            send_error(response, {403, "ORIGIN_REJECTED", "This request did not come from your workspace's app."},
                       request_id, status);
            return;
        }
    }

    RequestContext ctx{request, match->params, request_id, principal, Json::object(), now, db,
                       options_.tls_cert.has_value(), options_, [this](const std::string& text) { log_.line(text); }};
    if (is_change && !request.body.empty()) {
        try {
            ctx.body = Json::parse(request.body);
        } catch (const Json::parse_error&) {
            send_error(response, {400, "INVALID_JSON", "Send the request body as valid JSON."}, request_id, status);
            return;
        }
        if (!ctx.body.is_object()) {
            send_error(response, {400, "INVALID_REQUEST", "Send the request body as a JSON object."}, request_id,
                       status);
            return;
        }
    }

    // Idempotency: per workspace (or per user before onboarding) and key.
    const auto key = request.get_header_value("Idempotency-Key");
    std::string scope;
    // Claim, change and stored reply in one commit (routes that allow it); the
    // claim and the stored reply nest inside it. Rolled back on any failure.
    std::optional<db::Transaction> unit;
    std::optional<InFlightKeys::Entry> running;
    if (is_change && !key.empty() && principal) {
        if (key.size() > 200) {
            send_error(response, {400, "INVALID_REQUEST", "The idempotency key is too long."}, request_id, status);
            return;
        }
        scope = principal->workspace_id ? "workspace:" + *principal->workspace_id : "user:" + principal->user_id;
        running.emplace(in_flight_, scope + '\n' + key);
        if (!running->held()) {
            send_error(response, change_in_flight(), request_id, status);
            return;
        }
        if (route.one_transaction) unit.emplace(db);
        const auto hash = sha256_hex(request.method + " " + request.path + "\n" + request.body);
        const auto claim = store::claim_idempotency_key(db, scope, key, hash, now);
        using Kind = store::IdempotencyClaim::Kind;
        switch (claim.kind) {
            case Kind::Claimed:
                break;
            case Kind::Mismatch:
                send_error(response,
                           {422, "IDEMPOTENCY_KEY_REUSED",
                            "This request reused the key of a different change. Start the change again."},
                           request_id, status);
                return;
            case Kind::InFlight:
                send_error(response, change_in_flight(), request_id, status);
                return;
            case Kind::Replay:
                if (claim.response.empty()) {
                    send_error(response,
                               {409, "ALREADY_COMPLETED", "This change was already completed. Start again to repeat it."},
                               request_id, status);
                    return;
                }
                status = claim.status;
                response.status = claim.status;
                response.set_header("Idempotent-Replayed", "true");
                response.set_content(claim.response, "application/json");
                return;
        }
    }

    Outcome<Reply> outcome = api_error(500, "INTERNAL", "Something went wrong on the server. Try again in a moment.");
    try {
        outcome = route.handler(ctx);
    } catch (const db::ConstraintError& e) {
        log_.line("constraint " + request_id + " " + e.what());
        outcome = conflict("This change conflicts with an existing record. Refresh and try again.");
    } catch (...) {
        if (!scope.empty() && !unit) store::release_idempotency_key(db, scope, key);
        throw;
    }

    std::string body;  // kept for replay
    if (outcome) {
        status = outcome->status;
        response.status = outcome->status;
        for (const auto& [name, value] : outcome->headers) response.set_header(name, value);
        std::string text = outcome->text ? std::move(*outcome->text)
                                         : outcome->body.dump(-1, ' ', false, Json::error_handler_t::replace);
        if (!scope.empty()) body = text;
        // Moved, not copied: a snapshot reply is large.
        response.body = std::move(text);
        response.set_header("Content-Type", outcome->content_type);
    } else {
        send_error(response, outcome.error(), request_id, status);
    }
    if (!scope.empty()) {
        // Only a completed change is kept for replay. A refused or failed one
        // leaves no record, so the corrected retry under the same key runs.
        if (status >= 200 && status < 300) {
            store::finish_idempotency_key(db, scope, key, status, route.secret_reply ? std::string() : body);
            if (unit) unit->commit();
        } else if (!unit) {
            store::release_idempotency_key(db, scope, key);
        }  // else undone with the rest of the unit
    }
}

void App::handle_static(const httplib::Request& request, httplib::Response& response, const std::string& request_id,
                        int& status) {
    if (request.method != "GET" && request.method != "HEAD") {
        send_error(response, {405, "METHOD_NOT_ALLOWED", "This action is not available here."}, request_id, status);
        return;
    }
    std::error_code ec;
    const auto root = std::filesystem::weakly_canonical(options_.ui_dir, ec);
    const auto index = root / "index.html";
    if (ec || !std::filesystem::is_regular_file(index, ec)) {
        send_error(response,
                   {404, "UI_NOT_BUILT", "The workspace interface is not built. Build the UI or pass --ui with its folder."},
                   request_id, status);
        return;
    }
    // A file of the build output when the path names one; every other path is a
    // route of the single-page app and gets index.html.
    std::filesystem::path file = index;
    const auto segments = split_path(request.path);
    bool safe = !segments.empty();
    for (const auto& segment : segments) {
        if (segment == ".." || segment == "." || segment.find('\\') != std::string::npos || segment.front() == '.') {
            safe = false;
        }
    }
    if (safe) {
        std::filesystem::path candidate = root;
        for (const auto& segment : segments) candidate /= segment;
        const auto resolved = std::filesystem::weakly_canonical(candidate, ec);
        const auto rel = resolved.lexically_relative(root);
        if (!ec && !rel.empty() && *rel.begin() != ".." && std::filesystem::is_regular_file(resolved, ec)) {
            file = resolved;
        }
    }
    std::string content;
    if (!read_file(file, content)) {
        send_error(response, {404, "NOT_FOUND", "This page could not be read."}, request_id, status);
        return;
    }
    const bool hashed_asset = request.path.starts_with("/assets/");
    response.set_header("Cache-Control", hashed_asset ? "public, max-age=31536000, immutable" : "no-cache");
    status = 200;
    response.status = 200;
    response.set_content(std::move(content), content_type_for(file));
}

}  // namespace kes::server
