// The pure rules: API URL checks, path and method policy, token form and export
// kinds.

#include <gtest/gtest.h>

#include "client_fixture.h"
#include "kes/api_rules.h"
#include "kes/csv_export.h"
#include "kes/document_export.h"
#include "kes/device_token.h"

namespace {

using kes::Client;
using kes::ClientOptions;
using kes::testing::ScopedEnvironment;

constexpr const char* https_only = "Cloud connections require HTTPS. HTTP is only allowed on loopback in debug builds.";
constexpr const char* credentials = "Credentials are not allowed in API URLs.";

kes::Result<Client> make(std::string_view api_url, bool allow_loopback_http) {
    return Client::create(api_url, "app",
                          ClientOptions{.keychain = std::make_shared<kes::MemoryKeychain>(),
                                        .allow_loopback_http = allow_loopback_http,
                                        .extra_ca_file = {},
                                        .time_limit = std::chrono::seconds(25)});
}

TEST(ClientCreate, ChecksTheApiUrlInOrder) {
    struct Case {
        const char* url;
        const char* release;      // error in the release kind, or nullptr when accepted
        const char* development;  // error with loopback http allowed
    };
    const Case cases[] = {
        {"https://example.com", nullptr, nullptr},
        {"HTTPS://Example.COM:443", nullptr, nullptr},
        {"https://example.com/base/", nullptr, nullptr},
        {"http://example.com", https_only, https_only},
        {"ftp://example.com", https_only, https_only},
        {"wss://example.com", https_only, https_only},
        {"https://user@example.com", credentials, credentials},
        {"https://:secret@example.com", credentials, credentials},
        {"http://user:secret@example.com", https_only, https_only},
        {"http://user@localhost", https_only, credentials},
        {"", "Invalid API URL", "Invalid API URL"},
        {"/api/relative", "Invalid API URL", "Invalid API URL"},
        {"example.com", "Invalid API URL", "Invalid API URL"},
        {"https://exa mple.com", "Invalid API URL", "Invalid API URL"},
        // Loopback spellings: plain http only in the development kind.
        {"http://localhost:3001", https_only, nullptr},
        {"http://LOCALHOST", https_only, nullptr},
        {"http://127.0.0.1:3001", https_only, nullptr},
        {"http://127.255.1.2", https_only, nullptr},
        {"http://2130706433", https_only, nullptr},  // 127.0.0.1 as one number
        {"http://[::1]:3001", https_only, nullptr},
        {"http://[0:0:0:0:0:0:0:1]", https_only, nullptr},
        {"http://127.example.com", https_only, https_only},
        {"http://localhost.example.com", https_only, https_only},
        {"http://10.0.0.1", https_only, https_only},
        {"http://[::2]", https_only, https_only},
        {"http://[::ffff:127.0.0.1]", https_only, https_only},
    };
    for (const auto& c : cases) {
        for (bool development : {false, true}) {
            const char* expected = development ? c.development : c.release;
            auto made = make(c.url, development);
            if (expected == nullptr) {
                EXPECT_TRUE(made.has_value()) << c.url << (development ? " (development)" : " (release)") << ": "
                                              << made.error();
            } else {
                ASSERT_FALSE(made.has_value()) << c.url;
                EXPECT_EQ(made.error(), expected) << c.url << (development ? " (development)" : " (release)");
            }
        }
    }
}

TEST(ClientCreate, KeepsTheSerialisationAndTheAppUrlAsGiven) {
    ClientOptions options;
    options.keychain = std::make_shared<kes::MemoryKeychain>();
    auto made = Client::create("HTTPS://Example.COM", " not a URL ", options);
    ASSERT_TRUE(made) << made.error();
    EXPECT_EQ(made->api_url().href(), "https://example.com/");
    EXPECT_EQ(made->app_origin(), " not a URL ");
}

TEST(DefaultClient, ReadsTheEnvironmentWithLoopbackDefaults) {
    {
        ScopedEnvironment api("KESTRUM_API_URL", nullptr);
        ScopedEnvironment app("KESTRUM_APP_URL", nullptr);
        auto made = kes::default_client();
        if (kes::dev_build) {
            ASSERT_TRUE(made) << made.error();
            EXPECT_EQ(made->api_url().href(), "http://localhost:3001/");
            EXPECT_EQ(made->app_origin(), "http://localhost:1420");
        } else {
            ASSERT_FALSE(made);
            EXPECT_EQ(made.error(), https_only);
        }
    }
    {
        ScopedEnvironment api("KESTRUM_API_URL", "https://Workspace.example");
        ScopedEnvironment app("KESTRUM_APP_URL", "https://app.example");
        auto made = kes::default_client();
        ASSERT_TRUE(made) << made.error();
        EXPECT_EQ(made->api_url().href(), "https://workspace.example/");
        EXPECT_EQ(made->app_origin(), "https://app.example");
    }
    {
        ScopedEnvironment api("KESTRUM_API_URL", "");
        auto made = kes::default_client();
        ASSERT_FALSE(made);
        EXPECT_EQ(made.error(), "Invalid API URL");
    }
    {
        // Not valid UTF-8: as if unset, so the default applies.
        ScopedEnvironment api("KESTRUM_API_URL", "https://\xFF.example");
        ScopedEnvironment app("KESTRUM_APP_URL", "\xC3");
        auto made = kes::default_client();
        EXPECT_EQ(made.has_value(), kes::dev_build);
        if (made) {
            EXPECT_EQ(made->app_origin(), "http://localhost:1420");
        }
    }
}

TEST(ApiPathPolicy, AllowsOnlyPlainPathsBelowApi) {
    struct Case { const char* path; bool allowed; };
    const Case cases[] = {
        {"/api/", true},
        {"/api/v1/clients", true},
        {"/api/v1/snapshot?from=2024-01-01&tz=Europe/Berlin", true},
        {"/api/v1/a.b/c.", true},
        {"/api/%41", true},
        {"/api", false},
        {"/apix/", false},
        {"api/v1", false},
        {"/API/v1", false},
        {"", false},
        {"/api/v1/../admin", false},
        {"/api/a..b", false},
        {"/api/v1?x=..", false},
        {"/api/v1\\x", false},
        {"/api/v1/%2e%2e/x", false},
        {"/api/v1/%2F", false},
        {"/api/v1/%2f", false},
        {"/api/v1/a%20b", false},
        {"/api/v1?q=%2C", false},
        // URL parsing drops tabs and line breaks before it resolves dot segments.
        {"/api/.\t./admin", false},
        {"/api/.\n./admin", false},
        {"/api/.\r./admin", false},
        {"/api/v1\x01", false},
        {"/api/v1\x7f", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kes::is_allowed_api_path(c.path), c.allowed) << c.path;
}

TEST(ApiPathPolicy, ResolvesBelowApiOnTheApiOrigin) {
    auto base = kes::Url::parse("https://api.example.com/base/");
    ASSERT_TRUE(base);
    auto url = kes::resolve_api_path(*base, "/api/v1/snapshot?x=1");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->href(), "https://api.example.com/api/v1/snapshot?x=1");

    // Had the text passed, parsing would have left "/api/": the parsed path decides too.
    auto escaped = kes::resolve_api_path(*base, "/api/.\t./admin");
    ASSERT_FALSE(escaped);
    EXPECT_EQ(escaped.error(), "Invalid API path.");
}

TEST(ApiMethodPolicy, AllowsFiveMethodsWrittenInUpperCase) {
    for (const char* method : {"GET", "POST", "PUT", "PATCH", "DELETE"}) EXPECT_TRUE(kes::is_allowed_method(method));
    for (const char* method : {"get", "Post", "HEAD", "OPTIONS", "TRACE", "CONNECT", "", "GET "})
        EXPECT_FALSE(kes::is_allowed_method(method)) << method;
}

TEST(RequestPolicy, RefusesBeforeSendingAndReportsThePathFirst) {
    // Port 1 is closed: a request that went out would report the network.
    auto client = make("https://127.0.0.1:1", false);
    ASSERT_TRUE(client);
    struct Case { const char* method; const char* path; const char* error; };
    const Case cases[] = {
        {"GET", "/api", "Invalid API path."},
        {"HEAD", "/api/../x", "Invalid API path."},
        {"HEAD", "/api/.\t./x", "Invalid API path."},
        {"get", "/api/v1/clients", "Unsupported method"},
        {"OPTIONS", "/api/v1/clients", "Unsupported method"},
        {"GET", "/api/v1/clients", "Unable to reach your workspace. Input is preserved. Reconnect before retrying."},
    };
    for (const auto& c : cases) {
        auto text = client->request_text(c.method, c.path);
        ASSERT_FALSE(text) << c.path;
        EXPECT_EQ(text.error(), c.error) << c.method << " " << c.path;
    }
}

TEST(DeviceTokenForm, NeedsThePrefixAndAtMost200Bytes) {
    EXPECT_EQ(kes::device_token_prefix, "ks_");
    struct Case { std::string token; bool valid; };
    const Case cases[] = {
        {"ks_", true},
        {"ks_abc123", true},
        {"ks_" + std::string(197, 'x'), true},   // 200 bytes
        {"ks_" + std::string(198, 'x'), false},  // 201 bytes
        {"ks_abc\n", true},                      // nothing is trimmed
        {" ks_abc", false},
        {"ks", false},
        {"KS_abc", false},
        {"ks-abc", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(kes::has_device_token_form(c.token), c.valid) << c.token;
}

TEST(CsvExport, KnowsSixKindsExactly) {
    for (auto kind : kes::export_kinds) EXPECT_TRUE(kes::is_export_kind(kind));
    for (const char* kind : {"Time", "TIME", "invoice", "", "time ", "../time"}) EXPECT_FALSE(kes::is_export_kind(kind));
    EXPECT_EQ(kes::export_file_name("payments"), "kestrum-payments.csv");

    // An unknown kind is refused before anything is sent (port 1 would not answer).
    auto client = make("https://127.0.0.1:1", false);
    ASSERT_TRUE(client);
    auto text = kes::fetch_export(*client, "Time");
    ASSERT_FALSE(text);
    EXPECT_EQ(text.error(), "Unsupported export");
}

TEST(DocumentExport, FetchesOnlyInvoiceDocumentsAndNamesThemPlainly) {
    const std::string token(43, 'A');
    const std::vector<std::pair<std::string, bool>> paths = {
        {"/api/v1/invoices/0d6f1c2a-3b4c-4d5e-8f70-1a2b3c4d5e6f/pdf", true},
        {"/api/portal/" + token + "/pdf", true},
        {"/api/portal/" + std::string(43, '_') + "/pdf", true},
        {"/api/v1/invoices/0D6F1C2A-3B4C-4D5E-8F70-1A2B3C4D5E6F/pdf", false},  // not the canonical form
        {"/api/v1/invoices/0d6f1c2a-3b4c-4d5e-8f70-1a2b3c4d5e6f", false},
        {"/api/v1/invoices/0d6f1c2a-3b4c-4d5e-8f70-1a2b3c4d5e6f/pdf?x=1", false},
        {"/api/v1/invoices/../exports/time/pdf", false},
        {"/api/portal/" + token.substr(1) + "/pdf", false},
        {"/api/portal/" + token + "/demo-pay", false},
        {"/api/v1/exports/time", false},
        {"/api/portal/" + std::string(42, 'A') + "./pdf", false},
    };
    for (const auto& [path, allowed] : paths) EXPECT_EQ(kes::is_document_path(path), allowed) << path;

    const std::vector<std::pair<std::string, std::string>> names = {
        {"attachment; filename=\"kestrum-invoice-INV-0001.pdf\"", "kestrum-invoice-INV-0001.pdf"},
        {"attachment; filename=\"kestrum-invoice-DRAFT-1A2B3C4D.pdf\"", "kestrum-invoice-DRAFT-1A2B3C4D.pdf"},
        {"attachment; filename=\"../../.bashrc\"", "kestrum-invoice.pdf"},
        {"attachment; filename=\"kestrum-invoice-a/b.pdf\"", "kestrum-invoice.pdf"},
        {"attachment; filename=\"kestrum-invoice-.pdf\"", "kestrum-invoice.pdf"},
        {"", "kestrum-invoice.pdf"},
    };
    for (const auto& [disposition, name] : names) EXPECT_EQ(kes::document_file_name(disposition), name) << disposition;

    // Any other path is refused before anything is sent (port 1 would not answer).
    auto client = make("https://127.0.0.1:1", false);
    ASSERT_TRUE(client);
    auto document = kes::fetch_document(*client, "/api/v1/exports/time");
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error(), "Unsupported download");
}

}  // namespace
