/*
 * Turns the command line and a few environment variables into one Options value, or into the
 * message of the first problem found. The loop in the parser stores each flag as it comes; checks
 * that involve several flags or the environment run after it, so they see the final values
 * whatever the order of the flags. The app origin is filled in last, because its default is
 * derived from the address, port and certificate. The remaining functions read a filled Options
 * and derive the database location and the server's own origin from it.
 */
#include "app/options.h"


#include "app/payment_settings.h"
#include "http/client_address.h"
#include "kes/api_rules.h"

#include <charconv>
#include <cstdlib>

namespace kes::server {
namespace {

// A relative XDG_DATA_HOME is skipped, as the XDG convention asks, and HOME is tried next. With
// neither usable, the folder is relative to the directory the server starts in.
std::filesystem::path default_data_dir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
        return std::filesystem::path(xdg) / "kestrum-server";
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return std::filesystem::path(home) / ".local" / "share" / "kestrum-server";
    }
    return std::filesystem::path("kestrum-server-data");
}

#ifdef KES_SERVER_DEFAULT_UI
constexpr const char* kDefaultUi = KES_SERVER_DEFAULT_UI;
#else
// Without the build's define, this relative path depends on the directory the server is started
// in.
constexpr const char* kDefaultUi = "dist";
#endif

}  // namespace

// The parser below refuses --help and --version as unknown options, so a caller has to handle them
// before it.
std::string usage() {
    return "usage: kestrum-server [--listen ADDR] [--port N] [--data DIR] [--app-url URL] [--ui DIR]\n"
           "                      [--tls-cert FILE --tls-key FILE] [--demo] [--payment-settings FILE]\n"
           "                      [--smtp-url smtp[s]://HOST:PORT --smtp-from ADDR [--smtp-user NAME]]\n"
           "                      [--max-connections N] [--max-connections-per-address N] [--trust-proxy ADDR]...\n"
           "                      [--ai-url https://HOST/v1 --ai-model NAME]\n"
           "                      [--database postgresql://USER@HOST:PORT/DB]\n"
           "       kestrum-server [--data DIR] --backup FILE\n"
           "       kestrum-server --help | --version\n";
}

std::filesystem::path database_file(const Options& options) { return options.data_dir / "kestrum.sqlite3"; }

// A database URL wins over the data folder; the location field that does not apply stays empty.
db::Location database_location(const Options& options) {
    if (options.database_url) return {db::EngineKind::postgres, {}, *options.database_url};
    return {db::EngineKind::sqlite, database_file(options), {}};
}

// A name that only starts like a loopback address ("127.0.0.1.example.com")
// resolves anywhere, so the address must be whole.
bool is_loopback_host(const std::string& host) { return host == "::1" || kes::is_loopback_host(host); }

std::string origin_of(const std::string& url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) return url;
    // The search starts behind "://", whose own slashes would otherwise be taken for the start of
    // the path.
    const auto path_start = url.find('/', scheme_end + 3);
    std::string origin = path_start == std::string::npos ? url : url.substr(0, path_start);
    for (auto& c : origin) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return origin;
}

std::string own_origin(const Options& options) {
    const std::string& listen = options.listen;
    std::string host = listen;
    if (is_loopback_host(listen) || listen == "0.0.0.0" || listen == "::") {
        host = "localhost";
    } else if (listen.find(':') != std::string::npos) {
        // An IPv6 address needs brackets to keep its colons apart from the one before the port:
        // "2001:db8::5" becomes "[2001:db8::5]".
        host = "[" + listen + "]";
    }
    return std::string(options.tls_cert ? "https" : "http") + "://" + host + ":" + std::to_string(options.port);
}

// Stops at the first error. When a flag that holds one value is repeated, the last one wins.
kes::Result<Options> parse_options(const std::vector<std::string>& args) {
    Options options;
    options.data_dir = default_data_dir();
    options.ui_dir = kDefaultUi;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Advances the loop's own index, so the value is not read as a flag next; call it at most
        // once per flag. `flag` is bound to the element rather than to the index, so it still
        // names the option afterwards.
        auto value = [&]() -> kes::Result<std::string> {
            if (i + 1 >= args.size()) return kes::fail("Option " + flag + " needs a value.");
            return args[++i];
        };
        if (flag == "--demo") {
            options.demo = true;
        } else if (flag == "--quiet") {
            options.quiet = true;
        } else if (flag == "--listen" || flag == "--port" || flag == "--data" || flag == "--app-url" ||
                   flag == "--ui" || flag == "--tls-cert" || flag == "--tls-key" || flag == "--payment-settings" ||
                   flag == "--backup" || flag == "--smtp-url" || flag == "--smtp-from" || flag == "--smtp-user" ||
                   flag == "--max-connections" || flag == "--max-connections-per-address" ||
                   flag == "--trust-proxy" || flag == "--ai-url" || flag == "--ai-model" || flag == "--database") {
            auto v = value();
            if (!v) return kes::fail(v.error());
            if (flag == "--listen") {
                options.listen = *v;
            } else if (flag == "--port") {
                int port = -1;
                const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), port);
                // from_chars stops at the first character that does not fit, so "80x" parses as 80
                // and only the end check refuses it. Empty or overflowing text sets the error
                // code, and -1 falls to the range check.
                if (ec != std::errc{} || end != v->data() + v->size() || port < 0 || port > 65535) {
                    return kes::fail("The port must be a number from 0 to 65535.");
                }
                options.port = port;
            } else if (flag == "--data") {
                options.data_dir = *v;
            } else if (flag == "--database") {
                options.database_url = *v;
            } else if (flag == "--app-url") {
                if (!v->starts_with("http://") && !v->starts_with("https://")) {
                    return kes::fail("The app URL must start with http:// or https://.");
                }
                options.app_url = origin_of(*v);
            } else if (flag == "--ui") {
                options.ui_dir = *v;
            } else if (flag == "--payment-settings") {
                auto settings = read_payment_settings(*v);
                if (!settings) return kes::fail(settings.error());
                options.payments = std::move(*settings);
            } else if (flag == "--backup") {
                options.backup_to = *v;
            } else if (flag.starts_with("--smtp-")) {
                // Whichever of the three flags comes first creates the settings, and their
                // presence is what turns on the SMTP checks after the loop.
                if (!options.smtp) options.smtp.emplace();
                auto& field = flag == "--smtp-url" ? options.smtp->url
                              : flag == "--smtp-from" ? options.smtp->from
                                                      : options.smtp->username;
                field = *v;
            } else if (flag == "--max-connections" || flag == "--max-connections-per-address") {
                std::size_t n = 0;
                const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
                // The type is unsigned, so from_chars refuses a minus sign itself; zero parses and
                // has to be refused here.
                if (ec != std::errc{} || end != v->data() + v->size() || n == 0) {
                    return kes::fail("Option " + flag + " needs a positive number.");
                }
                (flag == "--max-connections" ? options.max_connections : options.max_connections_per_address) = n;
            } else if (flag == "--trust-proxy") {
                const auto address = canonical_address(*v);
                if (address.empty()) return kes::fail("Option --trust-proxy needs an IP address.");
                // Keeps the canonical form rather than the text as typed; each repeat of the flag
                // adds one more proxy.
                options.trusted_proxies.push_back(address);
            } else if (flag.starts_with("--ai-")) {
                // As with SMTP, either flag creates the settings, and the checks after the loop
                // then ask for both values.
                if (!options.ai) options.ai.emplace();
                (flag == "--ai-url" ? options.ai->url : options.ai->model) = *v;
            } else if (flag == "--tls-cert") {
                options.tls_cert = *v;
            } else {
                // Reached by elimination, for --tls-key alone: a flag added to the list above
                // without a branch of its own would land here and overwrite the key path.
                options.tls_key = *v;
            }
        } else {
            return kes::fail("Unknown option " + flag + ".");
        }
    }
    // The environment is only a fallback: --database wins, and an empty variable counts as unset.
    if (!options.database_url) {
        if (const char* url = std::getenv("KESTRUM_DATABASE_URL"); url != nullptr && *url != '\0') {
            options.database_url = url;
        }
    }
    if (options.smtp) {
        if (!options.smtp->url.starts_with("smtp://") && !options.smtp->url.starts_with("smtps://")) {
            return kes::fail("The SMTP URL must start with smtp:// or smtps://.");
        }
        // Catches a sender without an @, which includes an empty one.
        if (options.smtp->from.find('@') == std::string::npos) return kes::fail("Give the sender with --smtp-from.");
        if (const char* password = std::getenv("KESTRUM_SMTP_PASSWORD")) options.smtp->password = password;
    }
    if (options.ai) {
        if (options.ai->url.empty()) return kes::fail("Give the AI provider with --ai-url.");
        // Runs after the test for an empty URL, so a forgotten --ai-url is named as such.
        if (auto ok = ai::check_provider_url(options.ai->url); !ok) return kes::fail(ok.error());
        if (options.ai->model.empty()) return kes::fail("Give the AI model with --ai-model.");
        if (const char* key = std::getenv("KESTRUM_AI_API_KEY")) options.ai->api_key = key;
    }
    // True when exactly one of the two was given; both or neither pass.
    if (options.tls_cert.has_value() != options.tls_key.has_value()) {
        return kes::fail("TLS needs both --tls-cert and --tls-key.");
    }
    // Relies on the pair check before it: a certificate is now sure to come with a key, so testing
    // the certificate alone tells whether TLS is on.
    if (!options.tls_cert && !is_loopback_host(options.listen)) {
        return kes::fail("Plain HTTP is only served on a loopback address. Give --tls-cert and --tls-key to listen on " +
                         options.listen + ".");
    }
    // Has to wait until here, since own_origin reads the listen address, port and certificate,
    // which could still change during the loop. An origin set by --app-url is kept.
    if (options.app_url.empty()) options.app_url = own_origin(options);
    return options;
}

}  // namespace kes::server
