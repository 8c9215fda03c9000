// Caps on sign-in links and demo workspaces: per key in a sliding window, and
// through the real server with the wait named in the refusal.

#include <gtest/gtest.h>

#include "app/attempt_limiter.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

TEST(AttemptLimiter, AllowsTheLimitInAnyWindowAndNamesTheWait) {
    AttemptLimiter limiter(2, 100);
    struct Step {
        const char* key;
        Seconds at;
        std::optional<Seconds> wait;
    };
    const Step steps[] = {
        {"a", 0, std::nullopt},
        {"a", 10, std::nullopt},
        {"a", 20, 80},            // the attempt at 0 leaves the window at 100
        {"b", 20, std::nullopt},  // keys are counted apart
        {"a", 99, 1},
        {"a", 100, std::nullopt},  // a refused attempt was not counted
        {"a", 105, 5},
    };
    for (const auto& s : steps) EXPECT_EQ(limiter.attempt(s.key, s.at), s.wait) << s.key << " at " << s.at;
}

TEST(AttemptLimiter, WaitsAreNamedInWholeMinutesRoundedUp) {
    const std::pair<Seconds, const char*> cases[] = {{1, "1 minute"}, {60, "1 minute"}, {61, "2 minutes"}, {3600, "60 minutes"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(retry_wait_text(seconds), text) << seconds;
}

TEST(SignInLimits, LinksAreCappedPerAddressAndDemosPerClient) {
    TestServer server;
    const auto ask = [&](const std::string& email) {
        return server.post("/api/auth/sign-in/magic-link", {{"email", email}, {"callbackURL", "/today"}});
    };
    for (int i = 0; i < 5; ++i) ASSERT_EQ(ask("busy@example.com").status, 200) << i;
    const auto refused = ask("Busy@Example.com");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.code(), "RATE_LIMITED");
    EXPECT_EQ(refused.message(), "Too many sign-in links were asked for this e-mail address. Try again in 60 minutes.");
    EXPECT_EQ(ask("other@example.com").status, 200) << "another address is not held back";

    int opened = 0;
    Response demo;
    for (; opened < 100; ++opened) {
        demo = server.post("/api/demo/sign-in", Json::object());
        if (demo.status != 200) break;
    }
    EXPECT_EQ(opened, 30);
    EXPECT_EQ(demo.status, 429);
    EXPECT_NE(demo.message().find("Try again in 60 minutes."), std::string::npos) << demo.text;
}

}  // namespace
}  // namespace kes::server::testing
