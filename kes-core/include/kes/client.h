#pragma once
// The one way native code reaches the workspace server: an immutable client
// holding the API base URL, the app origin and one shared HTTPS transport.
//
// Threads: a Client is immutable; copies share one connection pool, and every
// operation may run on any thread at once. Every operation that talks to the
// network or the keychain blocks, so call them from worker threads only.
// Errors: each operation answers a value or the user-facing message.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kes/build_kind.h"
#include "kes/keychain.h"
#include "kes/result.h"
#include "kes/url.h"

namespace kes {

class HttpTransport;

// The keychain service under which the desktop stores its device tokens.
inline constexpr std::string_view keychain_service = "com.kestrum.desktop";

// Why no token could be stored or removed, with what the user can do about it.
inline constexpr std::string_view keychain_unavailable_message =
    "The system keychain is unavailable. No token was saved. Install or unlock a keychain that offers the "
    "Secret Service: GNOME Keyring, KWallet, or KeePassXC with its Secret Service integration on.";

// Client::connect's answer when the workspace refuses the pasted token.
inline constexpr std::string_view refused_token_message = "This device token is invalid, expired, or revoked.";

struct ClientOptions {
    // Where device tokens live; null means the system keychain.
    std::shared_ptr<Keychain> keychain;
    // The keychain service of the tokens: each program keeps its own item per API URL.
    std::string keychain_service = std::string(kes::keychain_service);
    // Whether plain http is accepted for a loopback API host. On in the
    // development build kind only.
    bool allow_loopback_http = dev_build;
    // A CA certificate file trusted on top of the system's store: from
    // KESTRUM_CA_FILE, or a test's own. For tests only, never filled from
    // outside input: a shorter limit per request, and a lower cap on a reply's
    // body (beyond it: "The server response is too large.").
    std::string extra_ca_file;
    std::chrono::milliseconds time_limit = std::chrono::seconds(25);
    std::size_t max_reply_bytes = std::size_t{64} << 20;
};

// Why a request got no answer, for callers that explain it (the command-line
// tool); every cause reads as the same message otherwise.
enum class Unreachable { refused, name_not_found, untrusted_certificate, timed_out, other };

struct RequestFailure {
    std::string message;  // as request() gives it
    std::optional<Unreachable> unreachable;  // set when no answer came
};

class Client {
public:
    // Checks `api_url` (absolute URL, https, no credentials) and builds the
    // HTTPS transport; `app_url` is kept as it stands for the Origin header.
    [[nodiscard]] static Result<Client> create(std::string_view api_url, std::string_view app_url,
                                               ClientOptions options = {});

    [[nodiscard]] const Url& api_url() const noexcept { return api_url_; }
    [[nodiscard]] const std::string& app_origin() const noexcept { return app_origin_; }

    // --- Device token (one keychain item per API URL serialisation) ---

    // The keychain entry of this API URL, or keychain_unavailable_message.
    [[nodiscard]] Result<std::unique_ptr<KeychainEntry>> entry() const;
    // KESTRUM_TOKEN when set (even empty), else the stored token; every
    // keychain problem means no token. Read afresh on every call.
    [[nodiscard]] std::optional<std::string> token() const;
    // Stores `token`, replacing the one stored before for this API URL.
    [[nodiscard]] Result<void> save_token(std::string_view token) const;
    // Deletes the stored token; success when there was none.
    [[nodiscard]] Result<void> forget_token() const;

    // --- Sign-in and sign-out ---

    // Checks a pasted device token's form, asks the server whether it is
    // valid (GET /api/session) and stores it when it is.
    [[nodiscard]] Result<void> connect(std::string_view token) const;
    // Asks the server for a demo workspace token and stores it.
    [[nodiscard]] Result<void> login_demo() const;
    // Tells the server that this device signs out (POST /api/sign-out). Its
    // answer does not matter: signing out works offline too.
    void send_sign_out() const;

    // --- Requests below the API base ---

    // Sends `method` to `path` (below "/api/", with optional query) with the
    // app origin, the device token when one is known, the JSON `body` when
    // given and the idempotency `key` when given. A 2xx answer gives its body
    // text; any other status gives that body text as the error.
    [[nodiscard]] Result<std::string> request_text(std::string_view method, std::string_view path,
                                                   const nlohmann::json* body = nullptr,
                                                   std::optional<std::string_view> key = std::nullopt) const;
    // request_text, checked to be one JSON value nested at most 512 levels
    // deep ("The server returned an invalid response." otherwise) and handed
    // on as it came, without building a document. The body is the caller's
    // own document, key order kept in memory; it is sent as every body is,
    // keys sorted, so the same change always gives the server the same bytes.
    [[nodiscard]] Result<std::string> request_json(std::string_view method, std::string_view path,
                                                   const nlohmann::ordered_json* body = nullptr,
                                                   std::optional<std::string_view> key = std::nullopt) const;
    // request, telling why when no answer came.
    [[nodiscard]] std::expected<nlohmann::json, RequestFailure> attempt(
        std::string_view method, std::string_view path, const nlohmann::json* body = nullptr,
        std::optional<std::string_view> key = std::nullopt) const;
    // A file below the API base, fetched with GET as request_text sends it:
    // its bytes untouched, with the answer's content type and disposition.
    struct Download {
        std::string content_type;
        std::string content_disposition;
        std::string bytes;
    };
    [[nodiscard]] Result<Download> download(std::string_view path) const;
    // request_json, parsed.
    [[nodiscard]] Result<nlohmann::json> request(std::string_view method, std::string_view path,
                                                 const nlohmann::json* body = nullptr,
                                                 std::optional<std::string_view> key = std::nullopt) const;

private:
    struct Answer;
    // The policy checks, the request and its whole answer, whatever its status.
    [[nodiscard]] std::expected<Answer, RequestFailure> exchange(std::string_view method, std::string_view path,
                                                                 const nlohmann::json* body,
                                                                 std::optional<std::string_view> key) const;
    [[nodiscard]] std::expected<std::string, RequestFailure> send_text(std::string_view method, std::string_view path,
                                                                       const nlohmann::json* body,
                                                                       std::optional<std::string_view> key) const;

    Client(Url api_url, std::string app_origin, std::shared_ptr<const HttpTransport> http,
           std::shared_ptr<Keychain> keychain, std::string token_service);

    Url api_url_;
    std::string app_origin_;
    std::shared_ptr<const HttpTransport> http_;
    std::shared_ptr<Keychain> keychain_;
    std::string keychain_service_;
};

// The client of this process: KESTRUM_API_URL (default "http://localhost:3001")
// and KESTRUM_APP_URL (default "http://localhost:1420"), trusting the authority
// in KESTRUM_CA_FILE when it names one; a variable that is not valid UTF-8
// counts as unset.
[[nodiscard]] Result<Client> default_client();
// The same addresses with other options (the command-line tool's own keychain service).
[[nodiscard]] Result<Client> client_from_environment(ClientOptions options);

}  // namespace kes
