#pragma once
// Command-line options of `kestrum-server`. These flags are relied on by
// scripts and tests; keep them stable.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ai/chat_client.h"
#include "db/engine.h"
#include "kes/result.h"
#include "mail/mailer.h"
#include "providers/payment_provider.h"

namespace kes::server {

inline constexpr std::size_t kDefaultMaxConnections = 20000;
inline constexpr std::size_t kDefaultMaxConnectionsPerAddress = 128;

struct Options {
    std::string listen = "127.0.0.1";
    int port = 3001;  // 0 picks a free port (tests)
    std::filesystem::path data_dir;
    // --database URL (or KESTRUM_DATABASE_URL): a PostgreSQL database shared by
    // several instances instead of the SQLite file under data_dir. The password
    // comes from PGPASSWORD or a libpq password file, never from the URL.
    std::optional<std::string> database_url;
    // The origin of the pages that call the server; without --app-url, the
    // server's own address (it serves the interface itself).
    std::string app_url;
    std::filesystem::path ui_dir;
    std::optional<std::filesystem::path> tls_cert;
    std::optional<std::filesystem::path> tls_key;
    bool demo = false;
    bool quiet = false;  // no request log (benchmarks)
    // The test-mode payment provider: read from --payment-settings, never from code.
    providers::ProviderSettings payments;
    // How often the issuance worker looks for approved operations (tests that
    // run the worker themselves make it rare).
    std::chrono::milliseconds issuance_interval{1000};
    // How often the daily digests are looked for (tests send them themselves).
    std::chrono::seconds digest_interval{60};
    // --backup FILE: copy the database there and exit instead of serving.
    std::optional<std::filesystem::path> backup_to;
    // --smtp-url, --smtp-from, --smtp-user; the password comes from the
    // environment (KESTRUM_SMTP_PASSWORD), never from the command line.
    std::optional<mail::SmtpSettings> smtp;
    // --max-connections, --max-connections-per-address: what clients may hold open.
    std::size_t max_connections = kDefaultMaxConnections;
    std::size_t max_connections_per_address = kDefaultMaxConnectionsPerAddress;
    // --trust-proxy ADDRESS (repeatable): reverse proxies whose X-Forwarded-For
    // names the client the limits count against.
    std::vector<std::string> trusted_proxies;
    // --ai-url and --ai-model; the key comes from the environment
    // (KESTRUM_AI_API_KEY), never from the command line. Without them no AI
    // drafting is offered.
    std::optional<ai::AiSettings> ai;
};

// The workspace database inside the data folder.
[[nodiscard]] std::filesystem::path database_file(const Options& options);

// The database the server keeps: PostgreSQL when given a URL, else that file.
[[nodiscard]] db::Location database_location(const Options& options);

// The usage text printed by --help and after a bad option.
[[nodiscard]] std::string usage();

// Parses argv[1..]. The environment supplies defaults for the data folder
// (XDG_DATA_HOME, else HOME/.local/share).
[[nodiscard]] kes::Result<Options> parse_options(const std::vector<std::string>& args);

// True when `host` is a loopback address or the loopback host name.
[[nodiscard]] bool is_loopback_host(const std::string& host);

// The server's own origin: https when it has a certificate, the loopback
// host's name for a loopback or wildcard address.
[[nodiscard]] std::string own_origin(const Options& options);

// The app URL as browsers send it in Origin: scheme, host and port, no path.
[[nodiscard]] std::string origin_of(const std::string& url);

}  // namespace kes::server
