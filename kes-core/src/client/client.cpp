/*
 * Builds a Client either from explicit addresses and options or from the process environment, the
 * second route ending in the first. The API address is parsed and checked before a transport is
 * set up, so a refused address costs no libcurl work. The finished Client holds its transport and
 * keychain through shared pointers, which lets copies use the same connection pool.
 */
#include "kes/client.h"

#include "environment.h"
#include "http_transport.h"
#include "kes/api_rules.h"

namespace kes {

Client::Client(Url api_url, std::string app_origin, std::shared_ptr<const HttpTransport> http,
               std::shared_ptr<Keychain> keychain, std::string token_service)
    : api_url_(std::move(api_url)),
      app_origin_(std::move(app_origin)),
      http_(std::move(http)),
      keychain_(std::move(keychain)),
      keychain_service_(std::move(token_service)) {}

Result<Client> Client::create(std::string_view api_url, std::string_view app_url, ClientOptions options) {
    auto url = Url::parse(api_url);
    if (!url) return fail("Invalid API URL");
    if (auto allowed = check_api_url(*url, options.allow_loopback_http); !allowed)
        return std::unexpected(std::move(allowed.error()));

    // Plain HTTP is enabled only when the checked address itself uses it; an https base leaves the
    // transport limited to https.
    auto http = HttpTransport::create(HttpSettings{
        .allow_http = url->scheme() == "http",
        .extra_ca_file = std::move(options.extra_ca_file),
        .time_limit = options.time_limit,
        .max_body_bytes = options.max_reply_bytes,
    });
    if (!http) return fail("Unable to initialize HTTP transport");

    // A keychain supplied in the options wins over the system one.
    auto keychain = options.keychain ? std::move(options.keychain) : system_keychain();
    return Client(*std::move(url), std::string(app_url), std::move(http), std::move(keychain),
                  std::move(options.keychain_service));
}

Result<Client> default_client() { return client_from_environment({}); }

Result<Client> client_from_environment(ClientOptions options) {
    // The default applies when the variable is unset or not valid UTF-8.
    auto api_url = environment_text("KESTRUM_API_URL").value_or("http://localhost:3001");
    auto app_url = environment_text("KESTRUM_APP_URL").value_or("http://localhost:1420");
    // A workspace whose certificate comes from its own authority (the packaged
    // server's) is trusted through that authority's file, not the system store.
    if (options.extra_ca_file.empty()) {
        if (auto ca_file = environment_text("KESTRUM_CA_FILE"); ca_file && !ca_file->empty())
            options.extra_ca_file = *std::move(ca_file);
    }
    return Client::create(api_url, app_url, std::move(options));
}

}  // namespace kes
