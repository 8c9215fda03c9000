// The authorisation matrix over every route of the table, and workspace scoping.

#include <gtest/gtest.h>

#include <map>

#include "kes/device_token.h"
#include "services/accounts.h"
#include "storage/accounts_store.h"
#include "test_server.h"
#include "util/crypto.h"

namespace kes::server::testing {
namespace {

// Rebuilds the path segment by segment and puts the same id in place of each segment that starts
// with a brace, so "/a/{x}/b" with id "7" becomes "/a/7/b". Reading front() relies on split_path
// yielding no empty segments.
std::string fill(const std::string& pattern, const std::string& id) {
    std::string path;
    for (const auto& segment : split_path(pattern)) {
        path += "/";
        path += segment.front() == '{' ? id : segment;
    }
    // The snapshot pattern has no placeholder, so the filled path still equals it and can be
    // swapped for the helper's full path.
    return path == "/api/v1/snapshot" ? snapshot_path() : path;
}

bool is_change(const std::string& method) { return method != "GET"; }

// Sends one request to any route of the table. The default empty object is rarely a valid body, so
// callers judge only the codes that the access check gives, not whether the route did its work.
Response call(TestServer& server, const Route& route, const std::string& id, const Call& c,
              const Json& body = Json::object()) {
    const auto path = fill(route.pattern, id);
    if (route.method == "GET") return server.get(path, c);
    return server.request(route.method, path, body, c);
}

// Walks the router's own table, so a route added later is covered without touching this test.
// Public routes are skipped because they ask for no credential.
TEST(Access, EveryProtectedRouteRefusesMissingRevokedAndExpiredCredentials) {
    TestServer server;
    const auto revoked = server.demo_token();
    const auto expired = server.demo_token();
    {
        auto db = server.app().pool().acquire();
        // Credentials are found by the SHA-256 of their token, since the table holds no plain
        // token. The value 1 is one second after the epoch, so both moments are long past.
        db->exec("UPDATE credentials SET revoked_at = 1 WHERE token_hash = ?", sha256_hex(revoked));
        db->exec("UPDATE credentials SET expires_at = 1 WHERE token_hash = ?", sha256_hex(expired));
    }
    // A random id that belongs to no record. Getting 401 instead of a not-found reply shows that
    // the credential is checked before the record is looked up.
    const auto id = new_uuid();
    for (const Route* route : server.app().router().all()) {
        if (route->access == Access::Public) continue;
        const auto label = route->method + " " + route->pattern;
        // The last entry carries the right prefix but was never issued, so a check of the token's
        // form alone would wrongly let it in.
        for (const auto& token : {std::string(), revoked, expired, std::string("ks_not-a-real-token")}) {
            auto r = call(server, *route, id, bearer(token));
            EXPECT_EQ(r.status, 401) << label;
            EXPECT_EQ(r.code(), "UNAUTHORIZED") << label;
        }
    }
    // The token check answers 2xx only for a live device token.
    EXPECT_EQ(server.get("/api/session", bearer(server.demo_token())).status, 200);
    EXPECT_EQ(server.get("/api/session", bearer(revoked)).status, 401);
    EXPECT_EQ(server.get("/api/session", bearer(expired)).status, 401);
    EXPECT_EQ(server.get("/api/session").status, 401);
    // A live browser session is still not a device token. Its cookie is refused here, although the
    // same kind of cookie opens the snapshot in the tests below.
    EXPECT_EQ(server.get("/api/session", browser(server.demo_cookie())).status, 401);
}

TEST(Access, CliTokensReachOnlyReadTimerAndContextRoutes) {
    TestServer server;
    const auto desktop = server.demo_token();
    // The desktop token creates the CLI token. The kind sent here is what narrows the scopes of
    // the new credential.
    auto created = server.post("/api/v1/devices", {{"name", "My Git CLI"}, {"kind", "cli"}}, bearer(desktop));
    ASSERT_EQ(created.status, 201) << created.text;
    const std::string cli = created.body["token"];
    EXPECT_TRUE(cli.starts_with("ks_"));
    EXPECT_TRUE(kes::has_device_token_form(cli));
    // Three characters for the "ks_" prefix checked above, then at least 43 more.
    EXPECT_GE(cli.size(), 3u + 43u);
    const auto id = new_uuid();
    for (const Route* route : server.app().router().all()) {
        if (route->access == Access::Public) continue;
        // These three scopes match the "read", "timers" and "context" that the device list reports
        // for a CLI token. A route with a new scope counts as forbidden here until it is added to
        // this line.
        const bool allowed = route->scope == Scope::Read || route->scope == Scope::Timers || route->scope == Scope::Context;
        auto r = call(server, *route, id, bearer(cli));
        const auto label = route->method + " " + route->pattern;
        if (allowed) {
            // With a random id and an empty body an allowed route may well answer 400 or 404. Only
            // 401 and 403 would mean that the token itself was turned away.
            EXPECT_NE(r.status, 403) << label << " " << r.text;
            EXPECT_NE(r.status, 401) << label;
        } else {
            // The token is valid but lacks the scope, so the answer is 403 and not the 401 of an
            // unknown token.
            EXPECT_EQ(r.status, 403) << label;
            EXPECT_EQ(r.code(), "FORBIDDEN") << label;
        }
    }
}

TEST(Access, CookieChangesNeedTheAppOrigin) {
    TestServer server;
    const auto cookie = server.demo_cookie();
    for (const Route* route : server.app().router().all()) {
        // Only changing methods are tried. Reads with a cookie are not held to the origin in this
        // test.
        if (route->access == Access::Public || !is_change(route->method)) continue;
        const auto label = route->method + " " + route->pattern;
        for (const std::string origin : {"", "http://evil.example", "http://localhost:1421"}) {
            // The id is random and the body empty, so ORIGIN_REJECTED also shows that the origin
            // is checked before the route looks at either.
            auto r = call(server, *route, new_uuid(), browser(cookie, origin));
            EXPECT_EQ(r.status, 403) << label << " origin " << origin;
            EXPECT_EQ(r.code(), "ORIGIN_REJECTED") << label;
        }
    }
    // With the app's origin the cookie works.
    auto ok = server.post("/api/v1/clients", {{"name", "Acme"}, {"email", "a@acme.example"}}, browser(cookie));
    EXPECT_EQ(ok.status, 201) << ok.text;
    auto snapshot = server.get(snapshot_path(), browser(cookie));
    EXPECT_EQ(snapshot.status, 200);
}

TEST(Access, UserWithoutWorkspaceIsAskedToOnboard) {
    TestServer server;
    std::string session;
    {
        auto db = server.app().pool().acquire();
        // The user and the session are written directly, which gives a signed-in person who has no
        // workspace yet.
        const auto user = store::insert_user(*db, "new@example.com", "new", std::nullopt, 1000);
        session = accounts::issue_browser_session(*db, user, std::time(nullptr)).token;
    }
    auto r = server.get(snapshot_path(), browser(session));
    // The session is good, so this is 403 with its own code and not 401. A client can tell "set up
    // a workspace" from "sign in again".
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.code(), "ONBOARDING_REQUIRED");
    // The padded name is deliberate: the snapshot further down must show it trimmed to "Solo Dev".
    // The zone is the one field that makes this body invalid.
    const Json onboarding = {{"name", "  Solo Dev  "},
                             {"businessEmail", "solo@example.com"},
                             {"businessAddress", ""},
                             {"timezone", "Mars/Olympus"},
                             {"defaultRate", 12000}};
    auto bad_zone = server.post("/api/onboard", onboarding, browser(session));
    EXPECT_EQ(bad_zone.status, 400);
    EXPECT_EQ(bad_zone.message(), "Choose a valid IANA time zone");
    Json good = onboarding;
    good["timezone"] = "Europe/Berlin";
    // The refused attempt must have left no workspace behind, or this corrected one would get the
    // 409 that a repeat gets at the end.
    EXPECT_EQ(server.post("/api/onboard", good, browser(session)).status, 201);
    auto snapshot = server.get(snapshot_path(), browser(session));
    ASSERT_EQ(snapshot.status, 200);
    EXPECT_EQ(snapshot.body["workspace"]["name"], "Solo Dev");
    EXPECT_EQ(snapshot.body["workspace"]["timezone"], "Europe/Berlin");
    EXPECT_EQ(snapshot.body["mode"], "sandbox");
    EXPECT_EQ(server.post("/api/onboard", good, browser(session)).status, 409);
}

TEST(Access, SignOutAndRevokeAllEndEveryCredential) {
    TestServer server;
    // One sign-in hands out two credentials, a device token in the body and a browser cookie in
    // the header. The test follows how each of them ends.
    auto signed_in = server.post("/api/demo/sign-in", Json::object());
    const std::string token = signed_in.body["token"];
    const auto cookie_header = signed_in.headers.find("Set-Cookie")->second;
    EXPECT_NE(cookie_header.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie_header.find("SameSite=Lax"), std::string::npos);
    EXPECT_EQ(cookie_header.find("Secure"), std::string::npos);  // plain http on loopback
    // Cuts out the cookie's value: it skips the 16 characters before it and stops at the first
    // semicolon. With the semicolon at index 60 this takes 60 - 16 = 44 characters. A cookie name
    // of another length needs both numbers changed.
    const auto cookie = cookie_header.substr(16, cookie_header.find(';') - 16);
    auto second = server.post("/api/v1/devices", {{"name", "My desktop"}, {"kind", "desktop"}}, bearer(token));
    const std::string other = second.body["token"];

    // Signing out ends only the token that asked for it. The second device and the browser session
    // of the same user stay alive.
    EXPECT_EQ(server.post("/api/sign-out", Json::object(), bearer(token)).status, 200);
    EXPECT_EQ(server.get("/api/session", bearer(token)).status, 401);
    EXPECT_EQ(server.get("/api/session", bearer(other)).status, 200);
    EXPECT_EQ(server.get(snapshot_path(), browser(cookie)).status, 200);

    // Revoking all sessions also ends the cookie that made the request, as the last check shows.
    EXPECT_EQ(server.post("/api/v1/sessions/revoke", Json::object(), browser(cookie)).status, 200);
    EXPECT_EQ(server.get("/api/session", bearer(other)).status, 401);
    EXPECT_EQ(server.get(snapshot_path(), browser(cookie)).status, 401);
}

TEST(Access, DevicesListAndRevokeOne) {
    TestServer server;
    const auto token = server.demo_token();
    auto created = server.post("/api/v1/devices", {{"name", "My Git CLI"}, {"kind", "cli"}}, bearer(token));
    const std::string id = created.body["id"];
    auto list = server.get("/api/v1/devices", bearer(token));
    ASSERT_EQ(list.status, 200);
    bool found = false;
    for (const auto& d : list.body) {
        if (d["id"] == id) {
            found = true;
            // JSON arrays compare in order, so the scopes must come back in this sequence.
            EXPECT_EQ(d["scopes"], Json::array({"read", "timers", "context"}));
            EXPECT_TRUE(d["revoked_at"].is_null());
        }
        // Checked for each device in the list, not just the new one. The token appears in the
        // reply that creates the device and must not be readable afterwards.
        EXPECT_FALSE(d.contains("token"));
    }
    EXPECT_TRUE(found);
    EXPECT_EQ(server.request("DELETE", "/api/v1/devices/" + id, Json::object(), bearer(token)).status, 200);
    EXPECT_EQ(server.get("/api/session", bearer(created.body["token"])).status, 401);
    // Tokens are never stored in the clear.
    auto db = server.app().pool().acquire();
    // Searches the hash column for the plain token, which would match if tokens were stored
    // unhashed. COUNT gives one row even when nothing matches, so next() must succeed.
    auto cur = db->query("SELECT COUNT(*) FROM credentials WHERE token_hash = ?", std::string(token));
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::int64_t>(0), 0);
}

TEST(Access, EmailLinkIsSingleUseAndLeadsOnlyWithinTheApp) {
    TestServer server;
    // "//evil.example" begins with a slash like a local path, but a browser reads it as another
    // host. Checking for a leading slash is therefore not enough.
    auto offsite = server.post("/api/auth/sign-in/magic-link",
                               {{"email", "a@example.com"}, {"callbackURL", "//evil.example"}, {"newUserCallbackURL", "/onboard"}});
    EXPECT_EQ(offsite.status, 400);
    auto sent = server.post("/api/auth/sign-in/magic-link",
                            {{"email", "A@Example.com"}, {"callbackURL", "/today"}, {"newUserCallbackURL", "/onboard"}});
    EXPECT_EQ(sent.status, 200) << sent.text;
    // The link's token is only in the log; make one directly to follow it.
    std::string token;
    {
        auto db = server.app().pool().acquire();
        token = accounts::create_sign_in_link(*db, {"b@example.com", "/today", "/onboard"}, std::time(nullptr)).token;
    }
    auto first = server.get("/api/auth/magic-link/verify?token=" + token);
    EXPECT_EQ(first.status, 303);
    // The address has no account yet, so the link leads to the path for new users and not to
    // "/today".
    EXPECT_EQ(first.headers.find("Location")->second, "/onboard");
    auto again = server.get("/api/auth/magic-link/verify?token=" + token);
    EXPECT_EQ(again.status, 400);
    EXPECT_EQ(server.post("/api/auth/sign-in/social", {{"provider", "google"}, {"callbackURL", "/today"}}).status, 400);
}

}  // namespace
}  // namespace kes::server::testing
