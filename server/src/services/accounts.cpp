/*
 * Turns sign-ins into stored credentials and presented tokens back into principals. The raw token
 * goes back to the caller while the store receives its hash, so authenticate hashes whatever it is
 * given and looks that up. The two issuing functions open no transaction; demo sign-in, link
 * sign-in and device creation wrap them in their own and commit last, so an early return there
 * leaves the work uncommitted. The time of the original sign-in travels from the credential to the
 * principal and on to devices made from it.
 */
#include "services/accounts.h"

#include "auth/tokens.h"
#include "storage/accounts_store.h"
#include "storage/delivery_store.h"
#include "services/demo_billing.h"
#include "services/project_totals.h"
#include "storage/demo_seed.h"
#include "util/crypto.h"
#include "storage/payment_store.h"

namespace kes::server::accounts {
namespace {

struct ScopeName {
    Scope scope;
    const char* word;
};
// Both directions of the conversion read this table. A scope without a row here would drop out of
// the stored words, and renaming a word would make device tokens already stored lose that scope.
constexpr ScopeName kScopeNames[] = {
    {Scope::Read, "read"},           {Scope::Write, "write"},         {Scope::Timers, "timers"},
    {Scope::Context, "context"},     {Scope::Financial, "financial"}, {Scope::Settings, "settings"},
};

}  // namespace

// Keeps the order of the input: {Read, Timers} gives "read timers", and an empty list gives an
// empty string.
std::string scope_words(const std::vector<Scope>& scopes) {
    std::string out;
    for (auto scope : scopes) {
        for (const auto& name : kScopeNames) {
            if (name.scope == scope) {
                if (!out.empty()) out += ' ';
                out += name.word;
            }
        }
    }
    return out;
}

// Words missing from the table, and the empty pieces between doubled spaces, match nothing and add
// no scope. Duplicates are kept.
std::vector<Scope> parse_scopes(const std::string& words) {
    std::vector<Scope> scopes;
    std::size_t pos = 0;
    // For "read timers" the first pass takes 0 to 4 and moves to 5; the second ends at 11 and sets
    // pos to 12, past the size, which stops the loop.
    while (pos <= words.size()) {
        auto end = words.find(' ', pos);
        if (end == std::string::npos) end = words.size();
        const auto word = words.substr(pos, end - pos);
        for (const auto& name : kScopeNames) {
            if (word == name.word) scopes.push_back(name.scope);
        }
        pos = end + 1;
    }
    return scopes;
}

const std::vector<Scope>& desktop_scopes() {
    static const std::vector<Scope> scopes = {Scope::Read,    Scope::Write,     Scope::Timers,
                                              Scope::Context, Scope::Financial, Scope::Settings};
    return scopes;
}

// Leaves out write, financial and settings. A change here reaches newly issued tokens; stored ones
// keep the words they were given.
const std::vector<Scope>& cli_scopes() {
    static const std::vector<Scope> scopes = {Scope::Read, Scope::Timers, Scope::Context};
    return scopes;
}

std::optional<Principal> authenticate(db::Connection& db, const std::string& token, bool via_cookie, Seconds now) {
    // Empty or overlong input is turned away before it costs a hash and a query.
    if (token.empty() || token.size() > 200) return std::nullopt;
    auto row = store::find_credential(db, hash_token(token), now);
    if (!row) return std::nullopt;
    // A cookie must hold a browser session and a bearer token a device token.
    if (via_cookie != (row->kind == CredentialKind::Browser)) return std::nullopt;
    Principal p;
    p.user_id = row->user_id;
    p.user_name = row->user_name;
    p.email = row->email;
    p.workspace_id = row->workspace_id;
    p.credential_id = row->id;
    p.via_cookie = via_cookie;
    p.signed_in_at = row->signed_in_at;
    // A browser session gets the current desktop set whatever its row says, so a change to that
    // set reaches open sessions at once. A device token is held to the scopes stored when it was
    // issued.
    p.scopes = via_cookie ? desktop_scopes() : parse_scopes(row->scopes);
    return p;
}

// Expiry counts from `now`, while `signed_in_at` may lie further back when the token is made from
// an existing sign-in.
Issued issue_device_token(db::Connection& db, const std::string& user_id, const std::string& name,
                          DeviceKind device_kind, Seconds signed_in_at, Seconds now) {
    Issued issued;
    issued.token = new_token();
    store::NewCredential c;
    c.user_id = user_id;
    c.kind = CredentialKind::Device;
    c.name = name;
    c.device_kind = device_kind;
    c.token_hash = hash_token(issued.token);
    c.scopes = scope_words(device_kind == DeviceKind::Cli ? cli_scopes() : desktop_scopes());
    c.expires_at = now + kCredentialLifetime;
    c.signed_in_at = signed_in_at;
    issued.id = store::insert_credential(db, c, now);
    return issued;
}

Issued issue_browser_session(db::Connection& db, const std::string& user_id, Seconds now) {
    Issued issued;
    issued.token = new_token();
    store::NewCredential c;
    c.user_id = user_id;
    c.kind = CredentialKind::Browser;
    c.name = "Browser session";
    c.token_hash = hash_token(issued.token);
    c.scopes = scope_words(desktop_scopes());
    c.expires_at = now + kCredentialLifetime;
    c.signed_in_at = now;
    issued.id = store::insert_credential(db, c, now);
    return issued;
}

std::string session_cookie(const std::string& token, bool secure) {
    std::string cookie = std::string(kSessionCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Lax";
    // The cookie lives as long as the credential row: 30 * 24 * 3600 = 2592000 seconds. Max-Age=0
    // makes the browser drop it at once.
    cookie += token.empty() ? "; Max-Age=0" : "; Max-Age=" + std::to_string(kCredentialLifetime);
    if (secure) cookie += "; Secure";
    return cookie;
}

DemoSignIn demo_sign_in(db::Connection& db, Seconds now) {
    db::Transaction tx(db);
    DemoSignIn result;
    result.workspace_id = seed_demo_workspace(db, now);
    project_totals::rebuild(db, result.workspace_id);  // the seed writes its entries directly
    seed_demo_billing(db, result.workspace_id, now);
    // The fresh UUID gives each demo user a distinct address, and the reserved .invalid domain
    // can't receive mail.
    const std::string user_id =
        store::insert_user(db, "demo-" + new_uuid() + "@demo.kestrum.invalid", "Demo Developer", result.workspace_id, now);
    result.device_token = issue_device_token(db, user_id, "Demo desktop", DeviceKind::Desktop, now, now).token;
    result.session_token = issue_browser_session(db, user_id, now).token;
    tx.commit();
    return result;
}

// Ends this one credential; the user's other devices and sessions stay signed in.
void sign_out(db::Connection& db, const Principal& principal, Seconds now) {
    db::Transaction tx(db);
    store::revoke_credential_id(db, principal.credential_id, now);
    tx.commit();
}

Issued create_device(db::Connection& db, const Principal& parent, const NewDevice& device, Seconds now) {
    db::Transaction tx(db);
    // Passing the parent's sign-in time rather than `now` keeps a chain of devices tied to the
    // sign-in that began it.
    auto issued = issue_device_token(db, parent.user_id, device.name, device.kind, parent.signed_in_at, now);
    tx.commit();
    return issued;
}

Json list_devices(db::Connection& db, const std::string& user_id) {
    Json list = Json::array();
    for (const auto& d : store::list_devices(db, user_id)) {
        Json scopes = Json::array();
        // Splits the stored words into a JSON array of single names, so "read timers" becomes
        // ["read", "timers"].
        for (auto scope : parse_scopes(d.scopes)) scopes.push_back(scope_words({scope}));
        list.push_back({{"id", d.id},
                        {"name", d.name},
                        {"scopes", scopes},
                        {"expires_at", format_timestamp(d.expires_at)},
                        {"revoked_at", d.revoked_at ? Json(format_timestamp(*d.revoked_at)) : Json()}});
    }
    return list;
}

Outcome<void> revoke_device(db::Connection& db, const std::string& user_id, const std::string& id, Seconds now) {
    db::Transaction tx(db);
    // An unknown id and a repeated revocation get the same answer, and the return skips the
    // commit.
    if (!store::revoke_credential(db, user_id, id, now)) {
        return not_found("This device was not found or is already revoked.");
    }
    tx.commit();
    return {};
}

void revoke_all_credentials(db::Connection& db, const std::string& user_id, Seconds now) {
    db::Transaction tx(db);
    store::revoke_all_credentials(db, user_id, now);
    tx.commit();
}

IssuedLink create_sign_in_link(db::Connection& db, const SignInLink& link, Seconds now) {
    const std::string token = new_token();
    db::Transaction tx(db);
    store::insert_sign_in_link(db, hash_token(token), link, now, now + kSignInLinkLifetime);
    // An address without a user is no error: the delivery is then recorded without user or
    // workspace, and use_sign_in_link claims it once the address is proven.
    const auto user_id = store::find_user_by_email(db, link.email);
    std::optional<std::string> workspace_id;
    if (user_id) workspace_id = store::user_workspace(db, *user_id);
    auto delivery_id = store::insert_delivery(db, workspace_id, user_id, DeliveryKind::SignInLink, link.email,
                                              "Your Kestrum sign-in link", DeliveryState::Queued, now);
    tx.commit();
    return {token, std::move(delivery_id)};
}

Outcome<LinkSignIn> use_sign_in_link(db::Connection& db, const std::string& token, Seconds now) {
    db::Transaction tx(db);
    // Spending the link shares the transaction with creating the user and session, so the link
    // isn't committed as used unless the sign-in is too.
    const auto link = store::use_sign_in_link(db, hash_token(token), now);
    if (!link) {
        return api_error(400, "LINK_INVALID",
                         "This sign-in link has expired or was already used. Request a new one.");
    }
    LinkSignIn result;
    auto user_id = store::find_user_by_email(db, link->email);
    bool is_new = false;
    if (!user_id) {
        // The part before the '@' becomes the first display name. Without an '@', find returns
        // npos and substr takes the whole string.
        const auto at = link->email.find('@');
        user_id = store::insert_user(db, link->email, link->email.substr(0, at), std::nullopt, now);
        is_new = true;
    }
    // Using the link proves the address: its earlier sign-in mails are this user's.
    store::claim_sign_in_deliveries(db, *user_id, link->email);
    const bool has_workspace = store::user_workspace(db, *user_id).has_value();
    result.session_token = issue_browser_session(db, *user_id, now).token;
    // Someone who signed in before but never finished onboarding has no workspace, so they are
    // sent to the new-user page again.
    result.redirect = (is_new || !has_workspace) ? link->new_user_callback_url : link->callback_url;
    tx.commit();
    return result;
}

Outcome<std::string> onboard(db::Connection& db, const Principal& principal, const Onboarding& input, Seconds now) {
    db::Transaction tx(db);
    // Checked inside the transaction that links the workspace, which keeps a user to one.
    if (store::user_workspace(db, principal.user_id)) {
        return conflict("Your workspace already exists.");
    }
    store::WorkspaceRow w;
    w.name = input.name;
    w.mode = WorkspaceMode::Sandbox;
    w.timezone = input.timezone;
    w.default_rate = input.default_rate;
    w.business_email = input.business_email;
    w.business_address = input.business_address;
    const std::string id = store::insert_workspace(db, w, now);
    // Without this link the user would still count as not onboarded, so it commits together with
    // the workspace.
    store::set_user_workspace(db, principal.user_id, id);
    tx.commit();
    return id;
}

}  // namespace kes::server::accounts
