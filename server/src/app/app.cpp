/*
 * Starts the server's parts and answers each HTTP request. Construction brings the database schema
 * up to date before the connection pool, the routes and the background workers are set up. After
 * that, handle sends API paths to serve_api and the rest to serve_static, and turns the outcome,
 * or an exception, into one reply and one log line. An API request holds one pooled connection
 * throughout; serve_route runs its checks, the optional replay of a keyed change and the handler,
 * and may run again from the start after a transaction conflict.
 */
#include "app/app.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/keyed_change.h"
#include "app/pipeline.h"
#include "db/migrations.h"
#include "handlers/routes.h"
#include "storage/idempotency_store.h"
#include "http/api_error.h"
#include "util/crypto.h"

namespace kes::server {
namespace {

constexpr std::size_t kPoolSize = 16;

// The path as logged: no query string (it may hold a sign-in token), its
// segments as the router reads them (so "/api//portal/…" is no way around the
// mask), and the secret segment of portal paths masked.
std::string loggable_path(const std::string& path) {
    // For example "/api/portal/abc/x" is logged as "/api/portal/…/x" and "/pay/abc" as "/pay/…". A
    // path without segments is logged as "/".
    const auto segments = split_path(path);
    const bool portal_api = segments.size() > 2 && segments[0] == "api" && segments[1] == "portal";
    const bool portal_page = segments.size() > 1 && segments[0] == "pay";
    std::string out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const bool secret = (portal_api && i == 2) || (portal_page && i == 1);
        out += '/';
        out += secret ? "…" : segments[i];
    }
    return out.empty() ? "/" : out;
}

// The text is fixed; the exception's own message goes to the log under the request id, which the
// client also gets.
std::unexpected<ApiError> server_failure() {
    return api_error(500, "INTERNAL", "Something went wrong on the server. Try again in a moment.");
}

std::unexpected<ApiError> database_unavailable() {
    return api_error(503, "DATABASE_UNAVAILABLE", "The workspace database cannot be reached. Try again in a moment.");
}


Seconds unix_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Writes the reply, or the error envelope; returns the status sent.
int send_reply(HttpResponse& response, Outcome<Reply> outcome, const std::string& request_id) {
    if (!outcome) {
        response.status = outcome.error().status;
        response.set_content(render_error(outcome.error(), request_id), "application/json");
        return response.status;
    }
    Reply& reply = *outcome;
    // A set text is sent as it stands; otherwise the JSON body is dumped, with invalid UTF-8
    // replaced. handle calls this outside its try block, so a dump that threw would not become a
    // 500 reply.
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    // Moved, not copied: a snapshot reply is large.
    response.body = reply.text ? std::move(*reply.text) : reply.body.dump(-1, ' ', false, Json::error_handler_t::replace);
    response.set_header("Content-Type", reply.content_type);
    return response.status;
}

// Replies carry nosniff, so browsers refuse a script or stylesheet sent with the wrong type. The
// match is case-sensitive: ".JS" falls through to the last line.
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

// False means the file could not be opened, and out is then unchanged. An empty file gives true
// and an empty string.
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

std::string RequestContext::client_address() const { return request.remote_addr; }

void add_security_headers(HttpResponse& response) {
    response.set_header("Content-Security-Policy",
                        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
                        "img-src 'self' data:; font-src 'self' data:; connect-src 'self'; object-src 'none'; "
                        "base-uri 'self'; form-action 'self'; frame-ancestors 'none'");
    response.set_header("X-Content-Type-Options", "nosniff");
    response.set_header("X-Frame-Options", "DENY");
    response.set_header("Referrer-Policy", "same-origin");
}

// The mailer's callback captures this, so the App must stay at one address for as long as the
// mailer may log.
App::App(Options options)
    : options_(std::move(options)),
      log_(options_.quiet),
      mailer_(options_.smtp, [this](const std::string& text) { log_.line(text); }) {
    const auto location = database_location(options_);
    if (location.engine == db::EngineKind::sqlite) {
        std::filesystem::create_directories(options_.data_dir);
        // Replaces the whole mode, so group and others lose any access the folder had before.
        std::filesystem::permissions(options_.data_dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
    }
    {
        // The block closes this connection before the pool opens its own. If migrating throws,
        // construction stops with no pool or worker started.
        db::Connection conn(location);
        db::migrate(conn);
    }
    pool_ = std::make_unique<db::Pool>(location, kPoolSize);
    add_all_routes(router_);
    // The workers are handed *pool_, so the pool must exist by now.
    billing_clock_ = std::make_unique<BillingClock>(*pool_, log_);
    issuance_worker_ = std::make_unique<IssuanceWorker>(*pool_, log_, mailer_,
                                                         providers::standard_providers(options_.payments),
                                                         options_.app_url, options_.issuance_interval);
    digest_clock_ = std::make_unique<DigestClock>(*pool_, log_, mailer_, options_.digest_interval);
}

void App::handle(const HttpRequest& request, HttpResponse& response) {
    // A steady clock, so that setting the system time does not distort the logged duration.
    const auto started = std::chrono::steady_clock::now();
    const std::string request_id = new_uuid();
    // Set before any work, so error replies carry these headers and the request id too.
    add_security_headers(response);
    response.set_header("X-Request-Id", request_id);
    // The slash keeps a path such as "/apiary" with the static files.
    const bool api = request.path == "/api" || request.path.starts_with("/api/");
    if (api) response.set_header("Cache-Control", "no-store");
    // Preset to the 500 reply, so the general handler below only has to log. The database handler
    // comes first and replaces it with a 503.
    Outcome<Reply> outcome = server_failure();
    try {
        outcome = api ? serve_api(request, request_id) : serve_static(request);
    } catch (const db::Unavailable& e) {
        log_.line("error " + request_id + " " + e.what());
        outcome = database_unavailable();
    } catch (const std::exception& e) {
        log_.line("error " + request_id + " " + e.what());
    }
    const int status = send_reply(response, std::move(outcome), request_id);
    const auto elapsed =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    std::ostringstream line;
    // One decimal place, once std::fixed is set: 12.345 is logged as "12.3ms". The time includes
    // building the reply.
    line.precision(1);
    line << format_timestamp(unix_now()) << ' ' << request_id << ' ' << request.method << ' '
         << loggable_path(request.path) << ' ' << status << ' ' << std::fixed << elapsed << "ms";
    log_.line(line.str());
}

Outcome<Reply> App::serve_api(const HttpRequest& request, const std::string& request_id) {
    // Taken once, outside the retry, so that each attempt works with the same time.
    const Seconds now = unix_now();
    // Matching comes before the lease, so an unknown path takes no connection from the pool.
    auto match = find_route(router_, request.method, request.path);
    if (!match) return std::unexpected(match.error());
    auto lease = pool_->acquire();
    // A clash with another transaction means another change won and this
    // request's reads were stale: the whole request runs again on fresh reads.
    return db::retry_conflicts([&] { return serve_route(request, request_id, *match, *lease, now); });
}

// The checks run in order and the first failure is the reply: access, then origin, then body, then
// change key. The handler runs after all of them, and an attempt can be repeated, so effects
// outside the database may happen more than once.
Outcome<Reply> App::serve_route(const HttpRequest& request, const std::string& request_id, RouteMatch match,
                                db::Connection& db, Seconds now) {
    const Route& route = *match.route;

    const Caller caller = authenticate(db, request, now);
    if (caller.principal) db.set_writer_scope(caller.principal->workspace_id);
    if (auto ok = check_access(route, caller); !ok) return std::unexpected(ok.error());
    if (auto ok = check_origin(route, caller, request, options_.app_url); !ok) return std::unexpected(ok.error());
    auto body = read_body(request);
    if (!body) return std::unexpected(body.error());

    auto key = change_key(request, caller);
    // There are three cases: an error is returned, an empty key runs the handler without replay,
    // and a key goes through the claim below.
    if (!key) return std::unexpected(key.error());
    std::optional<KeyedChange> change;
    if (*key) {
        change.emplace(db, in_flight_, std::move(**key), route.one_transaction);
        auto replay = change->claim(now);
        if (!replay) return std::unexpected(replay.error());
        // A reply found by the claim is returned at once and the handler does not run again. An
        // empty one means this request has to do the work.
        if (*replay) return std::move(**replay);
    }

    // The parameters and body are moved into the context, so neither may be read here afterwards.
    // The route reference stays valid, as it points to the route and not into the match.
    RequestContext ctx{request, std::move(match.params), request_id, caller.principal, std::move(*body), now, db,
                       options_.tls_cert.has_value(), options_, [this](const std::string& text) { log_.line(text); },
                       mailer_};
    auto outcome = dispatch(route, ctx);
    if (change) {
        // finish sees the outcome whether it succeeded or failed, and comes before the sweep,
        // which opens its own transaction.
        change->finish(outcome, route.secret_reply);
        sweep_old_keys(db, now);
    }
    return outcome;
}

void App::sweep_old_keys(db::Connection& db, Seconds now) {
    // Lets one thread sweep per due time. If it is 1000 and two threads arrive at 1000, one swaps
    // in 1060 and sweeps; the other's exchange fails and it returns. The time moves on before the
    // sweep, so requests meanwhile pass by.
    Seconds due = next_key_sweep_.load();
    if (now < due || !next_key_sweep_.compare_exchange_strong(due, now + 60)) return;
    // A writer of its own: through SQLite's queue of writers, and outside the
    // change's transaction on PostgreSQL.
    db::retry_conflicts([&] {
        db::Transaction tx(db);
        store::sweep_idempotency_keys(db, now);
        tx.commit();
    });
}

Outcome<Reply> App::serve_static(const HttpRequest& request) const {
    if (request.method != "GET" && request.method != "HEAD") {
        return api_error(405, "METHOD_NOT_ALLOWED", "This action is not available here.");
    }
    std::error_code ec;
    // Made canonical so that it can be compared with the resolved file path below.
    const auto root = std::filesystem::weakly_canonical(options_.ui_dir, ec);
    const auto index = root / "index.html";
    if (ec || !std::filesystem::is_regular_file(index, ec)) {
        return api_error(404, "UI_NOT_BUILT",
                         "The workspace interface is not built. Build the UI or pass --ui with its folder.");
    }
    // A file of the build output when the path names one; every other path is a
    // route of the single-page app and gets index.html, except below /assets/:
    // a missing build file is a 404 that no cache keeps, never the page cached
    // for a year as if it were the file.
    std::filesystem::path file = index;
    const auto segments = split_path(request.path);
    const bool hashed_asset = !segments.empty() && segments[0] == "assets";
    // A name with a leading dot, a backslash or no segments at all is not looked up on disk. Such
    // a path is not an error: it keeps index.html, or gets the 404 below /assets/.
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
        // Symbolic links are resolved by now, so a link out of the folder shows here: with root
        // /srv/ui, a file /etc/x becomes "../../etc/x" and is passed over. The empty test must
        // precede begin().
        const auto rel = resolved.lexically_relative(root);
        if (!ec && !rel.empty() && *rel.begin() != ".." && std::filesystem::is_regular_file(resolved, ec)) {
            file = resolved;
        }
    }
    Reply reply;
    // Still being index here means that no build file matched.
    if (hashed_asset && file == index) {
        reply.status = 404;
        reply.text = "Not found";
        reply.content_type = "text/plain; charset=utf-8";
        reply.headers.emplace_back("Cache-Control", "no-store");
        return reply;
    }
    reply.text.emplace();
    if (!read_file(file, *reply.text)) return not_found("This page could not be read.");
    // The year, 31,536,000 seconds, relies on asset names changing with their content. Other files
    // may be stored but must be revalidated, so a new build's index.html is noticed.
    reply.headers.emplace_back("Cache-Control", hashed_asset ? "public, max-age=31536000, immutable" : "no-cache");
    reply.content_type = content_type_for(file);
    return reply;
}

}  // namespace kes::server
