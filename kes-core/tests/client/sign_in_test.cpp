// Connecting a device, the demo sign-in and the sign-out request.

#include <gtest/gtest.h>

#include "client_fixture.h"

namespace {

using kes::testing::ClientOnServer;
using nlohmann::json;

// Expected when connect refuses a token by its form, before any request goes out. The message
// below it is expected when the server answered with a status outside 2xx.
constexpr const char* bad_form = "Paste a desktop connection token from your signed-in workspace.";
constexpr const char* invalid = "This device token is invalid, expired, or revoked.";

TEST_F(ClientOnServer, ConnectChecksTheTokenAloneAndStoresIt) {
    auto c = client();
    // A different token is stored first, so the Authorization check below proves that connect
    // sends the pasted token and not the stored one.
    ASSERT_TRUE(c.save_token("ks_old"));
    ASSERT_TRUE(c.connect("ks_pasted"));
    EXPECT_EQ(stored_token(c), "ks_pasted");

    auto sent = last_seen();
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.target, "/api/session");
    EXPECT_EQ(sent.header("Authorization"), "Bearer ks_pasted");
    // The check is a plain GET without a body, so it carries neither Origin nor Content-Type,
    // unlike the demo sign-in POST further down.
    EXPECT_FALSE(sent.header("Origin"));
    EXPECT_FALSE(sent.header("Content-Type"));
    EXPECT_EQ(sent.header("User-Agent"), "Kestrum/0.1 native");
    EXPECT_EQ(sent.body, "");
}

TEST_F(ClientOnServer, ConnectTakesAny2xxAsValid) {
    auto c = client();
    struct Case { int status; bool valid; };
    // 299 and 301 stand on either side of the upper limit. A redirect, a 304 and a server error
    // all give the same message as a refused token.
    for (auto [status, valid] : {Case{200, true}, Case{201, true}, Case{204, true}, Case{299, true},
                                 Case{301, false}, Case{304, false}, Case{401, false}, Case{403, false},
                                 Case{500, false}}) {
        // Empties the store before each round. Without this, the 301 case would still find the
        // ks_candidate that the 299 case had stored, and its last check would fail.
        ASSERT_TRUE(c.forget_token());
        reply_with([status](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            // The redirect points back to the path that was asked for, and connect must still
            // report the token as invalid.
            if (status == 301) response.set_header("Location", "/api/session");
        });
        auto connected = c.connect("ks_candidate");
        if (valid) {
            EXPECT_TRUE(connected) << status << ": " << connected.error();
            EXPECT_EQ(stored_token(c), "ks_candidate") << status;
        } else {
            EXPECT_EQ(connected, kes::fail(invalid)) << status;
            EXPECT_FALSE(stored_token(c)) << status;
        }
    }
}

TEST_F(ClientOnServer, ConnectChecksTheFormBeforeSending) {
    auto c = client();
    // Three bytes of prefix and 197 letters make 200 bytes, the longest token accepted. One more
    // letter gives 201 and is refused.
    const std::string exactly_200 = "ks_" + std::string(197, 'a');
    const std::string bytes_201 = exactly_200 + "a";
    for (const std::string& token : {std::string(" ks_abc"), std::string("ks"), std::string("KS_abc"), bytes_201})
        EXPECT_EQ(c.connect(token), kes::fail(bad_form)) << token;
    // None of the refused tokens caused a request, so the form is checked before the network is
    // used.
    EXPECT_TRUE(seen().empty());

    ASSERT_TRUE(c.connect(exactly_200));
    EXPECT_EQ(last_seen().header("Authorization"), "Bearer " + exactly_200);

    // Passes the form check, but cannot be put into a header.
    EXPECT_EQ(c.connect("ks_abc\n"), kes::fail("Cannot reach the workspace"));
    // The one request seen is that of the 200-byte token. The token with the line break was not
    // sent, and it did not replace the stored one.
    EXPECT_EQ(seen().size(), 1u);
    EXPECT_EQ(stored_token(c), exactly_200);
}

TEST_F(ClientOnServer, ConnectReportsKeychainFailures) {
    auto c = client();
    keychain_->set_refusing(true);
    EXPECT_EQ(c.connect("ks_abc"), kes::fail("Could not save the session in the system keychain."));
    // The keychain is still set to refuse writes here, so this also shows that the message for an
    // unreachable keychain wins over the one for a failed save.
    keychain_->set_reachable(false);
    EXPECT_EQ(c.connect("ks_abc"), kes::fail(std::string(kes::keychain_unavailable_message)));
}

TEST_F(ClientOnServer, EachKeychainServiceKeepsItsOwnToken) {
    auto desktop = client();
    // Same server address and same keychain object as the first client. Just the service name
    // differs, so it alone must keep the two tokens apart.
    auto made = kes::Client::create(desktop.api_url().href(), app_url,
                                    kes::ClientOptions{.keychain = keychain_,
                                                       .keychain_service = "com.kestrum.cli",
                                                       .allow_loopback_http = false,
                                                       .extra_ca_file = server_.ca_file().string()});
    ASSERT_TRUE(made) << made.error();
    ASSERT_TRUE(desktop.save_token("ks_desktop"));
    ASSERT_TRUE(made->save_token("ks_cli"));
    EXPECT_EQ(desktop.token(), "ks_desktop");
    EXPECT_EQ(made->token(), "ks_cli");
    // Entries are found by service name and server address together.
    EXPECT_EQ(keychain_->stored("com.kestrum.cli", desktop.api_url().href()), "ks_cli");
    ASSERT_TRUE(made->forget_token());
    EXPECT_EQ(desktop.token(), "ks_desktop");
    EXPECT_FALSE(made->token());
}

TEST_F(ClientOnServer, DemoSignInStoresTheServersToken) {
    auto c = client();
    ASSERT_TRUE(c.save_token("ks_known"));
    // The token has no "ks_" prefix, which connect would refuse. A token that comes from the
    // server is stored as it is, and the other members of the answer do not matter.
    reply_with(200, R"({"token":"demo-token-without-prefix","workspace":{"id":"w"}})");
    ASSERT_TRUE(c.login_demo());
    EXPECT_EQ(stored_token(c), "demo-token-without-prefix");

    auto sent = last_seen();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/demo/sign-in");
    EXPECT_EQ(sent.body, "{}");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("Origin"), app_url);
    // The request still carries the token stored before the call; the new one replaces it after
    // the answer.
    EXPECT_EQ(sent.header("Authorization"), "Bearer ks_known");
    EXPECT_FALSE(sent.header("Idempotency-Key"));
}

TEST_F(ClientOnServer, DemoSignInFailures) {
    auto c = client();
    struct Case { int status; std::string body; std::string error; };
    // An answer that is JSON but holds no string under "token" gives "Sign-in failed". An empty
    // body is not JSON and has its own message. With the 503, the error is the whole body,
    // unchanged.
    const Case cases[] = {
        {200, R"({"token":42})", "Sign-in failed"},
        {200, R"({"token":null})", "Sign-in failed"},
        {200, R"(["ks_abc"])", "Sign-in failed"},
        {200, "{}", "Sign-in failed"},
        {200, "", "The server returned an invalid response."},
        {503, R"({"error":{"code":"demo_closed","message":"Demo closed"}})",
         R"({"error":{"code":"demo_closed","message":"Demo closed"}})"},
    };
    for (const auto& k : cases) {
        reply_with(k.status, k.body);
        EXPECT_EQ(c.login_demo(), kes::fail(k.error)) << k.body;
    }
    // Checked once after the loop, since no case may leave a token behind.
    EXPECT_FALSE(stored_token(c));
}

TEST_F(ClientOnServer, SignOutRequestIgnoresTheAnswer) {
    auto c = client();
    ASSERT_TRUE(c.save_token("ks_known"));
    reply_with(500, "");
    // The request is authorized with the stored token, so it has to go out before forget_token.
    c.send_sign_out();
    auto sent = last_seen();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.target, "/api/sign-out");
    EXPECT_EQ(sent.body, "{}");
    EXPECT_EQ(sent.header("Authorization"), "Bearer ks_known");
    ASSERT_TRUE(c.forget_token());
    ASSERT_TRUE(c.forget_token());  // nothing stored: still fine
    EXPECT_FALSE(c.token());

    // Offline too.
    auto offline = make_client("https://127.0.0.1:1", "");
    // With no server expected on port 1 the connection fails, yet the call must return and the
    // local token can still be forgotten.
    offline.send_sign_out();
    EXPECT_TRUE(offline.forget_token());
}

}  // namespace
