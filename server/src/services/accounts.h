#pragma once
// Accounts and access: credentials (device tokens and browser sessions),
// sign-in by demo and e-mail link, onboarding, devices and revocation.
// Callers pass their connection; each change runs in its own transaction.

#include <optional>
#include <string>
#include <vector>

#include "domain.h"
#include "db/database.h"
#include "domain/accounts.h"
#include "domain/workspace.h"

namespace kes::server::accounts {

inline constexpr Seconds kCredentialLifetime = 30 * 24 * 3600;
inline constexpr Seconds kSignInLinkLifetime = 10 * 60;
inline constexpr const char* kSessionCookie = "kestrum_session";

// Scopes as stored: space-separated words.
[[nodiscard]] std::string scope_words(const std::vector<Scope>& scopes);
[[nodiscard]] std::vector<Scope> parse_scopes(const std::string& words);
[[nodiscard]] const std::vector<Scope>& desktop_scopes();
[[nodiscard]] const std::vector<Scope>& cli_scopes();

// The principal of a live credential, or nullopt.
[[nodiscard]] std::optional<Principal> authenticate(db::Connection& db, const std::string& token, bool via_cookie,
                                                    Seconds now);

struct Issued {
    std::string token;  // shown once, never stored
    std::string id;
};
// A device token stemming from the sign-in at `signed_in_at`.
[[nodiscard]] Issued issue_device_token(db::Connection& db, const std::string& user_id, const std::string& name,
                                        DeviceKind device_kind, Seconds signed_in_at, Seconds now);
// A browser session: a sign-in of its own.
[[nodiscard]] Issued issue_browser_session(db::Connection& db, const std::string& user_id, Seconds now);

// The Set-Cookie value for a browser session token; an empty token clears the cookie.
[[nodiscard]] std::string session_cookie(const std::string& token, bool secure);

struct DemoSignIn {
    std::string device_token;
    std::string session_token;
    std::string workspace_id;
};
// A new user with a freshly seeded demonstration workspace of their own.
[[nodiscard]] DemoSignIn demo_sign_in(db::Connection& db, Seconds now);

// Ends the caller's own credential (the token or cookie it signed in with).
void sign_out(db::Connection& db, const Principal& principal, Seconds now);

struct NewDevice {
    std::string name;
    DeviceKind kind = DeviceKind::Desktop;
};
// A new device token of the caller's user with the scopes of its kind. It
// stems from the caller's sign-in, so minting never makes a sign-in recent.
[[nodiscard]] Issued create_device(db::Connection& db, const Principal& parent, const NewDevice& device,
                                   Seconds now);
// The devices list reply: the user's device tokens, newest first, never the tokens themselves.
[[nodiscard]] Json list_devices(db::Connection& db, const std::string& user_id);
[[nodiscard]] Outcome<void> revoke_device(db::Connection& db, const std::string& user_id, const std::string& id,
                                          Seconds now);
// Ends every credential of the user, browser sessions included.
void revoke_all_credentials(db::Connection& db, const std::string& user_id, Seconds now);

// A sign-in link recorded with its delivery, waiting to be mailed.
struct IssuedLink {
    std::string token;  // single use; only ever in the mail itself
    std::string delivery_id;
};
[[nodiscard]] IssuedLink create_sign_in_link(db::Connection& db, const SignInLink& link, Seconds now);

struct LinkSignIn {
    std::string session_token;
    std::string redirect;  // where the browser goes next
};
[[nodiscard]] Outcome<LinkSignIn> use_sign_in_link(db::Connection& db, const std::string& token, Seconds now);

struct Onboarding {
    std::string name;
    std::string business_email;
    std::string business_address;
    std::string timezone;
    std::int64_t default_rate = 0;
};
[[nodiscard]] Outcome<std::string> onboard(db::Connection& db, const Principal& principal, const Onboarding& input,
                                           Seconds now);

}  // namespace kes::server::accounts
