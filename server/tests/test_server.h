#pragma once
// A real kestrum-server in-process on 127.0.0.1 with an ephemeral port and a
// temporary data folder (or a fresh PostgreSQL database, see test_database.h),
// plus a small JSON client for it.

#include <httplib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "http/http_server.h"
#include "temp_dir.h"
#include "test_database.h"

namespace kes::server::testing {

using Json = nlohmann::json;

struct Response {
    int status = 0;
    Json body;
    std::string text;
    httplib::Headers headers;

    [[nodiscard]] std::string code() const {
        return body.is_object() && body.contains("error") ? body["error"].value("code", "") : "";
    }
    [[nodiscard]] std::string message() const {
        return body.is_object() && body.contains("error") ? body["error"].value("message", "") : "";
    }
};

struct Call {
    std::string token;             // bearer token
    std::string cookie;            // browser session token
    std::string key;               // Idempotency-Key
    std::optional<std::string> origin;
};

[[nodiscard]] inline Call bearer(std::string token, std::string key = "") {
    Call c;
    c.token = std::move(token);
    c.key = std::move(key);
    return c;
}
[[nodiscard]] inline Call browser(std::string cookie, std::optional<std::string> origin = std::nullopt) {
    Call c;
    c.cookie = std::move(cookie);
    c.origin = std::move(origin);
    return c;
}

// One JSON request to the server on 127.0.0.1:`port`. A change without an
// origin in `call` is sent from `app_url`, as the workspace's pages send it.
Response send_request(int port, const std::string& app_url, const std::string& method, const std::string& path,
                      const Json& body = nullptr, const Call& call = {});

// The browser session token a reply sets, or empty.
std::string session_cookie_of(const Response& r);

class TestServer {
public:
    // `payments`: the test-mode provider's settings (a fake provider on loopback);
    // `adjust` changes the options before the server starts (mail settings, logging).
    explicit TestServer(bool demo = true, std::string ui_dir = "", providers::ProviderSettings payments = {},
                        HttpLimits limits = {}, const std::function<void(Options&)>& adjust = {});
    ~TestServer();

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] App& app() { return *app_; }
    [[nodiscard]] HttpServer& http() { return *server_; }
    [[nodiscard]] const std::string& app_url() const { return app_url_; }

    // A null body sends none.
    Response request(const std::string& method, const std::string& path, const Json& body = nullptr,
                     const Call& call = {});
    Response get(const std::string& path, const Call& call = {}) { return request("GET", path, nullptr, call); }
    Response post(const std::string& path, const Json& body, const Call& call = {}) {
        return request("POST", path, body, call);
    }

    // A new demo workspace; returns its device token.
    std::string demo_token();
    // The demo sign-in's browser session token.
    std::string demo_cookie();

private:
    kes::testing::TempDir dir_;
    TestDatabase database_;  // before the app, which it outlives
    std::string app_url_ = "http://localhost:1420";
    std::unique_ptr<App> app_;
    std::unique_ptr<HttpServer> server_;
    std::thread thread_;
    int port_ = 0;
};

// Points `options` at a database that several servers share: the data folder
// `folder` on SQLite, `database` on PostgreSQL.
inline void share_database(Options& options, const std::filesystem::path& folder, const TestDatabase& database) {
    options.data_dir = folder;
    if (database.url()) options.database_url = database.url();
}

// A snapshot of a fresh period around `now`.
std::string snapshot_path();

}  // namespace kes::server::testing
