// What the client sends and how it reads the answers, against a real TLS
// server on loopback.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client_fixture.h"
#include "kes/csv_export.h"

namespace {

using kes::Client;
using kes::testing::ClientOnServer;
using kes::testing::ScopedEnvironment;
using nlohmann::json;

constexpr const char* unreachable = "Unable to reach your workspace. Input is preserved. Reconnect before retrying.";

TEST_F(ClientOnServer, ProxiedRequestCarriesOriginTokenBodyAndKey) {
    auto c = client();
    ASSERT_TRUE(c.save_token("ks_stored"));
    const json body = {{"name", "Acme"}, {"rate", 12000}};

    auto answer = c.request("POST", "/api/v1/clients?x=1&y=two", &body, "key-123");
    ASSERT_TRUE(answer) << answer.error();
    EXPECT_EQ(*answer, json({{"ok", true}}));

    auto sent = last_seen();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/v1/clients?x=1&y=two");
    EXPECT_EQ(sent.header("Origin"), app_url);  // as configured, not normalised
    EXPECT_EQ(sent.header("Authorization"), "Bearer ks_stored");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Idempotency-Key"), "key-123");
    EXPECT_EQ(sent.header("User-Agent"), "Kestrum/0.1 native");
    EXPECT_EQ(sent.body, R"({"name":"Acme","rate":12000})");
}

// The desktop hands over its own ordered document; the server keys retries by
// the body's bytes, so the same change must arrive the same whatever the order.
TEST_F(ClientOnServer, AnOrderedBodyIsSentWithSortedKeysAndItsValuesUntouched) {
    auto c = client();
    const auto body = nlohmann::ordered_json::parse(
        R"({"rate":12.5,"name":"Caf\u00e9","lines":[{"z":-1,"a":18446744073709551615}],"id":null})");

    ASSERT_TRUE(c.request_json("POST", "/api/v1/clients", &body, "key-1"));
    EXPECT_EQ(last_seen().body,
              "{\"id\":null,\"lines\":[{\"a\":18446744073709551615,\"z\":-1}],\"name\":\"Caf\xC3\xA9\",\"rate\":12.5}");
}

TEST_F(ClientOnServer, ProxiedRequestLeavesOutWhatIsNotGiven) {
    auto c = client();
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) {
        ASSERT_TRUE(c.request(method, "/api/v1/items")) << method;
        auto sent = last_seen();
        EXPECT_EQ(sent.method, method);
        EXPECT_EQ(sent.header("Origin"), app_url);
        EXPECT_FALSE(sent.header("Authorization")) << method;
        EXPECT_FALSE(sent.header("Content-Type")) << method;
        EXPECT_FALSE(sent.header("Idempotency-Key")) << method;
        EXPECT_EQ(sent.body, "");
        if (std::string_view(method).starts_with("P")) {
            EXPECT_EQ(sent.header("Content-Length"), "0") << method;
        }
    }
}

TEST_F(ClientOnServer, EnvironmentTokenWinsEvenWhenEmpty) {
    auto c = client();
    ASSERT_TRUE(c.save_token("ks_stored"));
    {
        ScopedEnvironment token("KESTRUM_TOKEN", "ks_from_environment");
        ASSERT_TRUE(c.request("GET", "/api/v1/items"));
        EXPECT_EQ(last_seen().header("Authorization"), "Bearer ks_from_environment");
        // Signing out deletes the stored item, yet the variable still applies.
        ASSERT_TRUE(c.forget_token());
        EXPECT_FALSE(stored_token(c));
        ASSERT_TRUE(c.request("GET", "/api/v1/items"));
        EXPECT_EQ(last_seen().header("Authorization"), "Bearer ks_from_environment");
    }
    {
        ScopedEnvironment token("KESTRUM_TOKEN", "");
        ASSERT_TRUE(c.request("GET", "/api/v1/items"));
        auto authorization = last_seen().header("Authorization");
        ASSERT_TRUE(authorization);
        // The server trims the space after the scheme: the token itself is empty.
        EXPECT_TRUE(*authorization == "Bearer" || *authorization == "Bearer ") << *authorization;
    }
}

TEST_F(ClientOnServer, TokenIsReadAgainForEveryRequest) {
    auto c = client();
    auto copy = c;  // copies share the keychain and the transport
    ASSERT_TRUE(c.request("GET", "/api/v1/items"));
    EXPECT_FALSE(last_seen().header("Authorization"));
    ASSERT_TRUE(copy.save_token("ks_new"));
    ASSERT_TRUE(c.request("GET", "/api/v1/items"));
    EXPECT_EQ(last_seen().header("Authorization"), "Bearer ks_new");
}

TEST_F(ClientOnServer, PathsReplaceTheBasePath) {
    auto c = client(std::chrono::seconds(25), "/base/path/");
    ASSERT_TRUE(c.request("GET", "/api/v1/items?q=1"));
    EXPECT_EQ(last_seen().target, "/api/v1/items?q=1");
}

TEST_F(ClientOnServer, AnswersBecomeTextValuesOrErrors) {
    auto c = client();
    struct Case {
        int status;
        std::string body;
        std::string content_type;
        kes::Result<std::string> text;
        kes::Result<json> value;
    };
    const std::string envelope = R"({"error":{"code":"not_found","message":"No such client"}})";
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string shallow = std::string(512, '[') + "\"[[[\"" + std::string(512, ']');
    const Case cases[] = {
        {200, R"({"a":[1,2]})", "application/json", R"({"a":[1,2]})", json::parse(R"({"a":[1,2]})")},
        {201, "[]", "application/json", "[]", json::array()},
        {200, " { \"a\" : [ 1 , 2.5e3 ] }\n", "application/json", " { \"a\" : [ 1 , 2.5e3 ] }\n",
         json::parse(R"({"a":[1,2500.0]})")},
        {200, "{} {}", "application/json", "{} {}", kes::fail("The server returned an invalid response.")},
        {204, "", "", "", kes::fail("The server returned an invalid response.")},
        {200, "not json", "text/plain", "not json", kes::fail("The server returned an invalid response.")},
        {404, "", "", kes::fail(""), kes::fail("")},
        {422, envelope, "application/json", kes::fail(envelope), kes::fail(envelope)},
        {500, "<html>down</html>", "text/html", kes::fail("<html>down</html>"), kes::fail("<html>down</html>")},
        {302, "moved", "text/plain", kes::fail("moved"), kes::fail("moved")},
        // Nesting that would overflow the stack when the value is written out again.
        {200, deep, "application/json", deep, kes::fail("The server returned an invalid response.")},
        {200, shallow, "application/json", shallow, json::parse(shallow)},
    };
    for (const auto& k : cases) {
        reply_with([&](const httplib::Request&, httplib::Response& response) {
            response.status = k.status;
            if (k.status == 302) response.set_header("Location", "/api/elsewhere");
            if (!k.body.empty()) response.set_content(k.body, k.content_type);
        });
        EXPECT_EQ(c.request_text("GET", "/api/v1/thing"), k.text) << k.status << " " << k.body.substr(0, 80);
        EXPECT_EQ(c.request("GET", "/api/v1/thing"), k.value) << k.status << " " << k.body.substr(0, 80);
        // The proxy's way: the very text, once it reads as JSON.
        auto json_text = k.value ? k.text : kes::Result<std::string>(kes::fail(k.value.error()));
        EXPECT_EQ(c.request_json("GET", "/api/v1/thing"), json_text) << k.status << " " << k.body.substr(0, 80);
    }
    // The redirect was answered, never followed.
    for (const auto& sent : seen()) EXPECT_EQ(sent.target, "/api/v1/thing");
}

TEST_F(ClientOnServer, BodyIsDecodedByItsCharacterSet) {
    auto c = client();
    reply_with(200, "name\ncaf\xE9\n", "text/csv; charset=iso-8859-1");
    EXPECT_EQ(c.request_text("GET", "/api/v1/exports/time"), "name\ncaf\xC3\xA9\n");
    reply_with(200, "\"caf\xE9\"", "application/json");
    EXPECT_EQ(c.request("GET", "/api/v1/thing"), json("caf\xEF\xBF\xBD"));
    reply_with(400, "\x93no\x94", "text/plain; charset=windows-1252");
    EXPECT_EQ(c.request_text("GET", "/api/v1/thing"), kes::fail("\xE2\x80\x9Cno\xE2\x80\x9D"));
}

TEST_F(ClientOnServer, BodyCutOffIsReportedAsInterrupted) {
    auto c = client();
    reply_with([](const httplib::Request&, httplib::Response& response) {
        response.set_content_provider(1000, "application/json", [](size_t, size_t, httplib::DataSink& sink) {
            sink.write(R"({"items":[1,2,)", 14);
            return false;  // the connection is dropped mid-body
        });
    });
    EXPECT_EQ(c.request_text("GET", "/api/v1/items"), kes::fail("The server response was interrupted."));
    EXPECT_EQ(c.request("GET", "/api/v1/items"), kes::fail("The server response was interrupted."));
}

TEST_F(ClientOnServer, BodyBeyondTheCapIsRefusedNotKept) {
    constexpr std::size_t cap = 64 * 1024;
    auto c = *Client::create(server_.url(), app_url,
                             kes::ClientOptions{.keychain = keychain_,
                                           .allow_loopback_http = false,
                                           .extra_ca_file = server_.ca_file().string(),
                                           .max_reply_bytes = cap});
    std::string at_cap = "\"" + std::string(cap - 2, 'x') + "\"";
    reply_with(200, at_cap);
    EXPECT_EQ(c.request_text("GET", "/api/v1/items"), at_cap);

    // A server that would stream without end: the client stops once past the cap.
    reply_with([](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("application/json", [](size_t, httplib::DataSink& sink) {
            const std::string chunk(4096, 'x');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    EXPECT_EQ(c.request_text("GET", "/api/v1/items"), kes::fail("The server response is too large."));
    reply_with(500, std::string(cap + 1, 'e'), "text/plain");
    EXPECT_EQ(c.request("GET", "/api/v1/items"), kes::fail("The server response is too large."));
}

TEST_F(ClientOnServer, StalledServerHitsTheTimeLimit) {
    auto c = client(std::chrono::milliseconds(300));
    reply_with([](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content("{}", "application/json");
    });
    EXPECT_EQ(c.request("GET", "/api/v1/items"), kes::fail(unreachable));
    EXPECT_EQ(c.connect("ks_abc"), kes::fail("Cannot reach the workspace"));
    EXPECT_FALSE(stored_token(c));
}

TEST_F(ClientOnServer, UntrustedCertificateGetsNoAnswer) {
    // Without the test CA the client trusts only the system's store.
    auto c = make_client(server_.url(), "");
    EXPECT_EQ(c.request("GET", "/api/v1/items"), kes::fail(unreachable));
    EXPECT_EQ(c.connect("ks_abc"), kes::fail("Cannot reach the workspace"));
    EXPECT_TRUE(seen().empty());
    // Nor does the name matter when the certificate does not cover it.
    auto by_name = make_client("https://localhost.localdomain:" + std::to_string(server_.port()),
                               server_.ca_file().string());
    EXPECT_EQ(by_name.request("GET", "/api/v1/items"), kes::fail(unreachable));
}

TEST_F(ClientOnServer, TheEnvironmentsCaFileMakesAPrivateAuthorityTrusted) {
    ScopedEnvironment api("KESTRUM_API_URL", server_.url().c_str());
    kes::ClientOptions options;
    options.keychain = keychain_;
    for (const char* unset : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnvironment ca("KESTRUM_CA_FILE", unset);
        auto without = kes::client_from_environment(options);
        ASSERT_TRUE(without) << without.error();
        EXPECT_EQ(without->request("GET", "/api/v1/items"), kes::fail(unreachable));
    }
    ScopedEnvironment ca("KESTRUM_CA_FILE", server_.ca_file().c_str());
    auto with = kes::client_from_environment(options);
    ASSERT_TRUE(with) << with.error();
    EXPECT_EQ(with->request("GET", "/api/v1/items"), nlohmann::json({{"ok", true}}));
}

TEST_F(ClientOnServer, AnAttemptWithoutAnswerTellsWhy) {
    reply_with([](const httplib::Request&, httplib::Response& response) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        response.set_content("{}", "application/json");
    });
    const std::string ca = server_.ca_file().string();
    struct Case {
        Client client;
        kes::Unreachable cause;
    };
    const Case cases[] = {
        {make_client("https://127.0.0.1:1", ca), kes::Unreachable::refused},
        {make_client("https://kestrum-test.invalid", ca), kes::Unreachable::name_not_found},
        {make_client(server_.url(), ""), kes::Unreachable::untrusted_certificate},
        {client(std::chrono::milliseconds(300)), kes::Unreachable::timed_out},
    };
    for (const auto& c : cases) {
        auto answer = c.client.attempt("GET", "/api/v1/items");
        ASSERT_FALSE(answer) << c.client.api_url().href();
        EXPECT_EQ(answer.error().unreachable, c.cause) << c.client.api_url().href();
        EXPECT_EQ(answer.error().message, unreachable);
    }
    reply_with(404, R"({"error":{"code":"NOT_FOUND","message":"Gone"}})");
    auto refused = client().attempt("GET", "/api/v1/items");
    ASSERT_FALSE(refused);
    EXPECT_FALSE(refused.error().unreachable);
}

TEST_F(ClientOnServer, NothingListeningGetsNoAnswer) {
    auto c = make_client("https://127.0.0.1:1", server_.ca_file().string());
    EXPECT_EQ(c.request_text("GET", "/api/v1/items"), kes::fail(unreachable));
}

TEST_F(ClientOnServer, HeaderValuesThatCannotBeSentFailBeforeSending) {
    auto bad_origin = Client::create(server_.url(), "https://app.example\r\nX-Injected: 1",
                                     {.keychain = keychain_, .allow_loopback_http = false,
                                      .extra_ca_file = server_.ca_file().string(), .time_limit = std::chrono::seconds(25)});
    ASSERT_TRUE(bad_origin);
    EXPECT_EQ(bad_origin->request("GET", "/api/v1/items"), kes::fail(unreachable));

    auto c = client();
    EXPECT_EQ(c.request("GET", "/api/v1/items", nullptr, "key\n"), kes::fail(unreachable));
    {
        ScopedEnvironment token("KESTRUM_TOKEN", "ks_abc\r\nX-Injected: 1");
        EXPECT_EQ(c.request("GET", "/api/v1/items"), kes::fail(unreachable));
    }
    EXPECT_TRUE(seen().empty());
}

TEST_F(ClientOnServer, CsvExportFetchesTheKindsPath) {
    auto c = client();
    reply_with(200, "date,hours\n2024-01-02,3\n", "text/csv");
    EXPECT_EQ(kes::fetch_export(c, "invoices"), "date,hours\n2024-01-02,3\n");
    EXPECT_EQ(last_seen().target, "/api/v1/exports/invoices");
    EXPECT_EQ(last_seen().method, "GET");
    reply_with(404, R"({"error":{"code":"not_found","message":"Unknown export"}})");
    EXPECT_EQ(kes::fetch_export(c, "time"), kes::fail(R"({"error":{"code":"not_found","message":"Unknown export"}})"));
}

TEST_F(ClientOnServer, CopiesShareOneConnectionPoolAcrossThreads) {
    auto c = client();
    constexpr int threads = 4;
    constexpr int per_thread = 40;
    std::atomic<int> failures = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([copy = c, &failures] {
            for (int i = 0; i < per_thread; ++i)
                if (!copy.request("GET", "/api/v1/items")) ++failures;
        });
    }
    for (auto& w : workers) w.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(seen().size(), std::size_t(threads * per_thread));
    EXPECT_LE(server_.connections(), std::size_t(threads));
}

}  // namespace
