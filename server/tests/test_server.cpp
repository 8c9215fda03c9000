/*
 * Starts the application and its HTTP server inside the test process and sends it JSON requests
 * over loopback. The constructor fills in the options, builds the app, binds, and only then runs
 * the server on its own thread; the destructor stops and joins that thread. Requests are blocking
 * calls from the test's thread, and the sign-in helpers are built on them.
 */
#include "test_server.h"

#include <gtest/gtest.h>

namespace kes::server::testing {

TestServer::TestServer(bool demo, std::string ui_dir, providers::ProviderSettings payments, HttpLimits limits,
                       const std::function<void(Options&)>& adjust) {
    Options options;
    // Port 0 lets the system choose a free port, which `bind` reports below.
    options.port = 0;
    options.data_dir = dir_.path() / "data";
    options.database_url = database_.url();
    options.app_url = app_url_;
    options.ui_dir = ui_dir.empty() ? (dir_.path() / "no-ui").string() : ui_dir;
    options.demo = demo;
    options.quiet = true;
    options.payments = std::move(payments);
    // The tests run the worker themselves, so what they see after an approval is fixed.
    options.issuance_interval = std::chrono::hours(1);
    options.digest_interval = std::chrono::hours(1);
    // Runs after all defaults are set and before the app is built, so it can override any of them.
    if (adjust) adjust(options);
    app_ = std::make_unique<App>(options);
    server_ = std::make_unique<HttpServer>(*app_, limits);
    auto port = server_->bind();
    if (!port) throw std::runtime_error(port.error());
    port_ = *port;
    // Started after `bind`, so the port is known before the first request is sent.
    thread_ = std::thread([this] { server_->run(); });
}

TestServer::~TestServer() {
    // `run` has to return before the join can finish, and the thread must be joined before the
    // members it uses are destroyed.
    server_->stop();
    thread_.join();
}

Response send_request(int port, const std::string& app_url, const std::string& method, const std::string& path,
                      const Json& body, const Call& call) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    httplib::Headers headers;
    if (!call.token.empty()) headers.emplace("Authorization", "Bearer " + call.token);
    if (!call.cookie.empty()) headers.emplace("Cookie", "kestrum_session=" + call.cookie);
    if (!call.key.empty()) headers.emplace("Idempotency-Key", call.key);
    // Three cases: a given origin is sent as it is, an empty one sends no header at all, and an
    // unset one falls back to `app_url` for anything but GET.
    if (call.origin) {
        if (!call.origin->empty()) headers.emplace("Origin", *call.origin);
    } else if (method != "GET") {
        headers.emplace("Origin", app_url);
    }
    const std::string payload = body.is_null() ? std::string() : body.dump();
    // A method not listed below leaves this empty result and is reported as a failed request.
    httplib::Result result{nullptr, httplib::Error::Unknown};
    if (method == "GET") {
        result = client.Get(path, headers);
    } else if (method == "POST") {
        result = client.Post(path, headers, payload, "application/json");
    } else if (method == "PUT") {
        result = client.Put(path, headers, payload, "application/json");
    } else if (method == "PATCH") {
        result = client.Patch(path, headers, payload, "application/json");
    } else if (method == "DELETE") {
        result = client.Delete(path, headers, payload, "application/json");
    }
    Response response;
    if (!result) {
        // Marks the test as failed without throwing; the caller gets status 0.
        ADD_FAILURE() << method << " " << path << " failed: " << httplib::to_string(result.error());
        return response;
    }
    response.status = result->status;
    response.text = result->body;
    response.headers = result->headers;
    // Parsing does not throw. A reply that isn't JSON leaves a discarded value here, and `text`
    // still holds what was received.
    response.body = Json::parse(result->body, nullptr, false);
    return response;
}

Response TestServer::request(const std::string& method, const std::string& path, const Json& body,
                             const Call& call) {
    return send_request(port_, app_url_, method, path, body, call);
}

std::string TestServer::demo_token() {
    auto r = post("/api/demo/sign-in", Json::object());
    EXPECT_EQ(r.status, 200) << r.text;
    return r.body.value("token", "");
}

std::string TestServer::demo_cookie() {
    auto r = post("/api/demo/sign-in", Json::object());
    EXPECT_EQ(r.status, 200) << r.text;
    return session_cookie_of(r);
}

std::string session_cookie_of(const Response& r) {
    const auto cookie = r.headers.find("Set-Cookie");
    if (cookie == r.headers.end()) return {};
    const auto& value = cookie->second;
    // "kestrum_session=abc; Path=/" yields "abc". With no semicolon the length is huge and
    // `substr` stops at the end of the string.
    const auto start = value.find('=') + 1;
    return value.substr(start, value.find(';') - start);
}

std::string snapshot_path() { return "/api/v1/snapshot?from=2026-01-01&to=2026-01-08"; }

}  // namespace kes::server::testing
