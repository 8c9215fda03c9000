// The server's frame: error envelope, security headers, static UI with route
// fallback, option parsing.

#include <gtest/gtest.h>

#include <cstdlib>

#include "app/options.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

// The headers are checked on an error reply, so they have to be set for failures too and not just
// for served pages.
TEST(Foundation, UnknownApiPathAnswersEnvelopeWithRequestId) {
    TestServer server;
    auto r = server.get("/api/v1/nothing-here");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.code(), "NOT_FOUND");
    EXPECT_FALSE(r.body["error"]["requestId"].get<std::string>().empty());
    EXPECT_EQ(r.headers.find("X-Content-Type-Options")->second, "nosniff");
    EXPECT_EQ(r.headers.find("X-Frame-Options")->second, "DENY");
    EXPECT_NE(r.headers.find("Content-Security-Policy")->second.find("frame-ancestors 'none'"), std::string::npos);
}

TEST(Foundation, ConfigTellsAppUrlAndOfferings) {
    TestServer server;
    auto r = server.get("/api/config");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["appUrl"], "http://localhost:1420");
    EXPECT_EQ(r.body["googleEnabled"], false);
    EXPECT_EQ(r.body["demoEnabled"], true);
}

TEST(Foundation, BadJsonBodyIsRefusedWithEnvelope) {
    TestServer server;
    const auto token = server.demo_token();
    // A JSON value could not carry this broken text, so it is sent raw. The valid token rules out
    // a missing sign-in as the reason for the refusal.
    httplib::Client client("127.0.0.1", server.port());
    auto r = client.Post("/api/v1/devices", {{"Authorization", "Bearer " + token}}, "{not json", "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 400);
    EXPECT_EQ(nlohmann::json::parse(r->body)["error"]["code"], "INVALID_JSON");
}

TEST(Foundation, ServesUiFilesAndFallsBackToIndexForRoutes) {
    kes::testing::TempDir ui;
    kes::testing::write_file(ui / "index.html", "<!doctype html><title>Kestrum</title>");
    kes::testing::write_file(ui / "assets" / "app.js", "console.log(1)");
    // Placed one level above the UI folder, exactly where the "/../secret.txt" request below would
    // land if the dots were followed.
    kes::testing::write_file(ui.path().parent_path() / "secret.txt", "no");
    TestServer server(true, ui.path().string());
    httplib::Client client("127.0.0.1", server.port());
    // None of these names a file in the folder except through the index, so the page itself has to
    // come back with 200 and let the UI pick the route.
    for (const char* route : {"/", "/today", "/clients/123", "/pay/abc", "/unknown/route"}) {
        auto r = client.Get(route);
        ASSERT_TRUE(r) << route;
        EXPECT_EQ(r->status, 200) << route;
        EXPECT_NE(r->body.find("<title>Kestrum</title>"), std::string::npos) << route;
        EXPECT_EQ(r->get_header_value("X-Frame-Options"), "DENY");
    }
    auto js = client.Get("/assets/app.js");
    ASSERT_TRUE(js);
    EXPECT_EQ(js->body, "console.log(1)");
    EXPECT_NE(js->get_header_value("Content-Type").find("javascript"), std::string::npos);
    auto escape = client.Get("/../secret.txt");
    ASSERT_TRUE(escape);
    // Only the content is checked: a refusal and the index page are both fine, as neither the page
    // nor a blank answer contains the file's text.
    EXPECT_EQ(escape->body.find("no"), std::string::npos);
    // A missing build file is not the page: no year-long cache may keep the mistake.
    for (const char* missing : {"/assets/does-not-exist.js", "//assets/gone.css"}) {
        // The second path begins with two slashes, so the rule for assets must hold after extra
        // slashes too and not fall through to the page.
        auto r = client.Get(missing);
        ASSERT_TRUE(r) << missing;
        EXPECT_EQ(r->status, 404) << missing;
        EXPECT_EQ(r->body.find("<title>"), std::string::npos) << missing;
        EXPECT_EQ(r->get_header_value("Cache-Control"), "no-store") << missing;
    }
}

TEST(Foundation, PortalTokensNeverReachTheLogHoweverThePathIsSpelt) {
    // Logging is switched on here, since the test reads what the server writes to stderr.
    TestServer server(true, "", {}, {}, [](Options& o) { o.quiet = false; });
    const std::string token(43, 'q');
    ::testing::internal::CaptureStderr();
    // The spellings vary where the doubled slash stands, so masking that only knew the plain
    // "/api/portal/" and "/pay/" prefixes would leak the token.
    for (const auto& path : {"/api/portal/" + token, "/api//portal/" + token + "/pdf", "//pay/" + token, "/pay//" + token}) {
        Call anonymous;
        anonymous.origin = "";
        (void)server.get(path, anonymous);
    }
    const auto log = ::testing::internal::GetCapturedStderr();
    // An empty log would pass this check as well, which is why the next one is needed.
    EXPECT_EQ(log.find(token), std::string::npos) << log;
    // The matching request was sent as "/api//portal/", so the log shows the path with its slashes
    // collapsed, the token replaced and the tail kept.
    EXPECT_NE(log.find("/api/portal/…/pdf"), std::string::npos) << log;  // the request was logged, masked
}

TEST(Foundation, OptionsTable) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
    };
    // Rows state only whether parsing succeeds. Plain HTTP needs a loopback listen address,
    // compared as a whole, so a name starting with "127." does not count; a certificate and key
    // together lift that limit. Port 0 is valid and lets the system choose, while 70000 is above
    // the highest port, 65535.
    const Case cases[] = {
        {{}, true},
        {{"--port", "0", "--listen", "127.0.0.1", "--demo"}, true},
        {{"--listen", "0.0.0.0"}, false},  // plain http off loopback
        {{"--listen", "::1"}, true},
        {{"--listen", "localhost"}, true},
        {{"--listen", "127.0.0.1.example.com"}, false},  // a name, not a loopback address
        {{"--listen", "127.example.com"}, false},
        {{"--listen", "0.0.0.0", "--tls-cert", "c.pem", "--tls-key", "k.pem"}, true},
        {{"--tls-cert", "c.pem"}, false},
        {{"--port", "70000"}, false},
        {{"--port"}, false},
        {{"--app-url", "ftp://x"}, false},
        {{"--bogus"}, false},
        {{"--max-connections", "50000", "--max-connections-per-address", "8"}, true},
        {{"--max-connections-per-address", "0"}, false},
        {{"--max-connections", "many"}, false},
        {{"--trust-proxy", "10.0.0.1", "--trust-proxy", "::1"}, true},
        {{"--trust-proxy", "proxy.example"}, false},  // an address, never a name
        {{"--ai-url", "https://ai.example/v1", "--ai-model", "m"}, true},
        {{"--ai-url", "http://127.0.0.1:8080/v1", "--ai-model", "m"}, true},
        {{"--ai-url", "http://[::1]:8080/v1", "--ai-model", "m"}, true},
        {{"--ai-url", "http://ai.example/v1", "--ai-model", "m"}, false},  // notes in the clear
        {{"--ai-url", "http://127.0.0.1.example.com/v1", "--ai-model", "m"}, false},
        {{"--ai-url", "https://ai.example/v1"}, false},  // no model
        {{"--ai-model", "m"}, false},                    // no provider
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_options(c.args).has_value(), c.ok) << ::testing::PrintToString(c.args);
    }
    const auto defaults = parse_options({});
    // Reading a result that holds an error is undefined behaviour, so the test must stop here if
    // parsing failed.
    ASSERT_TRUE(defaults);
    EXPECT_EQ(defaults->listen, "127.0.0.1");
    EXPECT_EQ(defaults->port, 3001);
    // Without --app-url the pages are the server's own, at its own address.
    EXPECT_EQ(defaults->app_url, "http://localhost:3001");
    struct OwnAddress {
        std::vector<std::string> args;
        const char* app_url;
    };
    const OwnAddress own[] = {
        {{"--port", "8443", "--tls-cert", "c.pem", "--tls-key", "k.pem"}, "https://localhost:8443"},
        {{"--listen", "::1"}, "http://localhost:3001"},
        {{"--listen", "192.0.2.7", "--tls-cert", "c.pem", "--tls-key", "k.pem"}, "https://192.0.2.7:3001"},
        {{"--listen", "2001:db8::7", "--tls-cert", "c.pem", "--tls-key", "k.pem"}, "https://[2001:db8::7]:3001"},
        {{"--listen", "0.0.0.0", "--tls-cert", "c.pem", "--tls-key", "k.pem", "--app-url", "https://work.example/x"},
         "https://work.example"},
    };
    for (const auto& c : own) {
        auto parsed = parse_options(c.args);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->app_url, c.app_url) << ::testing::PrintToString(c.args);
    }
    // Only the last part is compared, which keeps the test independent of where the parent folder
    // lies on the machine.
    EXPECT_EQ(defaults->data_dir.filename(), "kestrum-server");
    // The host is lowercased and the final slash dropped, which is the form browsers use in an
    // Origin header.
    EXPECT_EQ(parse_options({"--app-url", "http://LocalHost:1420/"})->app_url, "http://localhost:1420");
    EXPECT_FALSE(defaults->ai);
}

TEST(Options, TheAiKeyComesOnlyFromTheEnvironment) {
    ::setenv("KESTRUM_AI_API_KEY", "sk-from-env", 1);
    const auto parsed = parse_options({"--ai-url", "https://ai.example/v1", "--ai-model", "small"});
    ::unsetenv("KESTRUM_AI_API_KEY");
    // The variable is already unset at this point: a failing ASSERT leaves the test at once and
    // would otherwise pass the key on to later tests in the process.
    ASSERT_TRUE(parsed && parsed->ai) << (parsed ? "" : parsed.error());
    EXPECT_EQ(parsed->ai->api_key, "sk-from-env");
    EXPECT_EQ(parsed->ai->model, "small");
    // Command-line arguments show up in process listings, where a key given as a flag could be
    // read.
    EXPECT_FALSE(parse_options({"--ai-key", "sk-x"})) << "no flag takes the key";
}

}  // namespace
}  // namespace kes::server::testing
