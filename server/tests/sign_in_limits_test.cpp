// Caps on sign-in links, demo workspaces and guessed portal links: the sliding
// window rule, the refusals through the real server, and counts shared by two
// servers on one database.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <vector>

#include "auth/attempt_limit.h"
#include "services/sign_in_limits.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

// Each attempt entry is a time and a count. The wait is the time until enough old attempts have
// left for one more to fit.
TEST(AttemptLimit, AllowsTheLimitInAnyWindowAndNamesTheWait) {
    const AttemptLimit limit{2, 100};
    struct Case {
        std::vector<AttemptsAt> recent;
        Seconds now;
        std::optional<Seconds> wait;
        const char* why;
    };
    // With a limit of 2 in 100 seconds, attempts at 0, 10 and 20 seen at 30 must shrink to one.
    // The attempt at 10 leaves at 110, hence 80. In the last row the window starts at 20 - 100 =
    // -80, so the five attempts there just fall out and one remains.
    const Case cases[] = {
        {{}, 0, std::nullopt, "nothing counted yet"},
        {{{0, 1}}, 10, std::nullopt, "below the limit"},
        {{{0, 1}, {10, 1}}, 20, 80, "the attempt at 0 leaves the window at 100"},
        {{{0, 1}, {10, 1}}, 99, 1, "one second before it leaves"},
        {{{0, 1}, {10, 1}}, 100, std::nullopt, "an attempt exactly one window old no longer counts"},
        {{{0, 2}}, 50, 50, "two attempts in one second leave together"},
        {{{0, 1}, {10, 1}, {20, 1}}, 30, 80, "over the limit: the two oldest must leave"},
        {{{-80, 5}, {10, 1}}, 20, std::nullopt, "attempts that left the window are ignored"},
    };
    for (const auto& c : cases) EXPECT_EQ(wait_before_attempt(c.recent, limit, c.now), c.wait) << c.why;
}

// Rounding down would send callers back too early: 61 seconds named as 1 minute would end in
// another refusal.
TEST(AttemptLimit, WaitsAreNamedInWholeMinutesRoundedUp) {
    const std::pair<Seconds, const char*> cases[] = {{1, "1 minute"}, {60, "1 minute"}, {61, "2 minutes"}, {3600, "60 minutes"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(retry_wait_text(seconds), text) << seconds;
}

Response ask_link(TestServer& server, const std::string& email) {
    return server.post("/api/auth/sign-in/magic-link", {{"email", email}, {"callbackURL", "/today"}});
}

TEST(SignInLimits, LinksAreCappedPerAddressAndDemosPerClient) {
    TestServer server;
    for (int i = 0; i < 5; ++i) ASSERT_EQ(ask_link(server, "busy@example.com").status, 200) << i;
    // The other spelling of the address must share the count, or changing the case of a letter
    // would open a new allowance.
    const auto refused = ask_link(server, "Busy@Example.com");
    EXPECT_EQ(refused.status, 429);
    EXPECT_EQ(refused.code(), "RATE_LIMITED");
    EXPECT_EQ(refused.message(), "Too many sign-in links were asked for this e-mail address. Try again in 60 minutes.");
    EXPECT_EQ(ask_link(server, "other@example.com").status, 200) << "another address is not held back";

    // The refusal for the e-mail address counted against neither cap, so this
    // client has 14 of its 20 links left.
    for (int i = 0; i < 14; ++i) ASSERT_EQ(ask_link(server, "u" + std::to_string(i) + "@example.com").status, 200) << i;
    // Five links for the first address, one for the second and 14 here make 20. This address is
    // new, so only the client's cap can refuse it.
    EXPECT_EQ(ask_link(server, "last@example.com").message(),
              "Too many sign-in links were asked for from this address. Try again in 60 minutes.");

    // Counts the successes, as the loop breaks before the increment on a refusal. The client has
    // used up its links by now and still gets 30 demos, so the two caps are counted apart.
    int opened = 0;
    Response demo;
    for (; opened < 100; ++opened) {
        demo = server.post("/api/demo/sign-in", Json::object());
        if (demo.status != 200) break;
    }
    EXPECT_EQ(opened, 30);
    EXPECT_EQ(demo.status, 429);
    EXPECT_EQ(demo.message(), "Too many demo workspaces were opened from this address. Try again in 60 minutes.");
}

// Calls the counting function directly with chosen times, so an hour passes without waiting.
TEST(SignInLimits, AttemptsLeaveTheWindowAndAreSweptAway) {
    TestServer server;
    auto db = server.app().pool().acquire();
    const Seconds t = 1'000'000;
    const auto demo = [&](const std::string& address, Seconds at) {
        return sign_in_limits::count_demo_sign_in(*db, address, at);
    };
    const auto refusal = [&](const std::string& address, Seconds at) {
        // The result is true when the attempt was allowed. Only a false one holds an error to
        // read.
        const auto refused = demo(address, at);
        return refused ? std::string("allowed") : refused.error().message;
    };
    ASSERT_TRUE(demo("192.0.2.9", t)) << "a caller who never comes back";
    // Fills the cap with attempts from t to t + 1740, one a minute.
    for (Seconds minute = 0; minute < 30; ++minute) ASSERT_TRUE(demo("192.0.2.1", t + minute * 60)) << minute;
    // The oldest attempt, at t, leaves at t + 3600, which is 1,800 seconds away.
    EXPECT_EQ(refusal("192.0.2.1", t + 1800),
              "Too many demo workspaces were opened from this address. Try again in 30 minutes.");
    EXPECT_TRUE(demo("192.0.2.1", t + 3600)) << "the first attempt left the window";
    // The attempt just allowed filled the cap again. The oldest is now the one at t + 60, which
    // leaves at t + 3660, 60 seconds on.
    EXPECT_EQ(refusal("192.0.2.1", t + 3600),
              "Too many demo workspaces were opened from this address. Try again in 1 minute.");

    // Two attempts were made at t, one by each address. The first address never called again, so
    // its row must have gone during the other's calls.
    auto left = db->query("SELECT COUNT(*) FROM limited_attempts WHERE attempted_at <= ?", t);
    ASSERT_TRUE(left.next());
    EXPECT_EQ(left.get<std::int64_t>(0), 0) << "attempts out of the window are swept, whoever made them";
}

// Two servers on one database, as two instances behind a load balancer.
struct TwoServers {
    // Must stay declared before b: members are built in this order and b's options are read from
    // a. They are destroyed in reverse, so b is gone before the server whose data it shares.
    TestServer a;
    TestServer b{true, "", {}, {}, [this](Options& o) {
                     o.data_dir = a.app().options().data_dir;
                     o.database_url = a.app().options().database_url;
                 }};
    TestServer& at(int i) { return i % 2 ? b : a; }
};

// The calls alternate, so each server sees 15 of the 30 allowed. Separate counts would let 60
// through.
TEST(SharedLimits, TwoServersOnOneDatabaseCountTheSameAttempts) {
    TwoServers servers;
    int opened = 0;
    Response demo;
    for (; opened < 100; ++opened) {
        demo = servers.at(opened).post("/api/demo/sign-in", Json::object());
        if (demo.status != 200) break;
    }
    EXPECT_EQ(opened, 30) << "demo sign-ins split between the servers";
    EXPECT_EQ(demo.status, 429);

    int guessed = 0;
    Response guess;
    for (; guessed < 100; ++guessed) {
        const auto token = std::string(43, static_cast<char>('a' + guessed % 26));
        Call anonymous;
        anonymous.origin = "";
        guess = servers.at(guessed).get("/api/portal/" + token, anonymous);
        // An unknown token normally gives 404, so any other status ends the loop and is checked
        // below.
        if (guess.status != 404) break;
    }
    EXPECT_EQ(guessed, 30) << "portal misses split between the servers";
    EXPECT_EQ(guess.status, 429);
}

// Statuses of `n` requests sent at once, split between the servers.
std::vector<int> at_once(TwoServers& servers, int n, const std::function<Response(TestServer&)>& send) {
    std::vector<std::future<int>> sent;
    for (int i = 0; i < n; ++i) {
        // The async policy starts a thread for each request; the default one may put the work off
        // until get, and the requests would then run in turn. The captured references hold because
        // every future is waited for before the function returns.
        sent.push_back(std::async(std::launch::async, [&servers, &send, i] { return send(servers.at(i)).status; }));
    }
    std::vector<int> statuses;
    for (auto& status : sent) statuses.push_back(status.get());
    return statuses;
}

TEST(SharedLimits, RacingServersNeverBothTakeTheLastAllowedLinkNorLoseAMiss) {
    TwoServers servers;
    const auto links = at_once(servers, 12, [](TestServer& s) { return ask_link(s, "race@example.com"); });
    for (const int status : links) EXPECT_TRUE(status == 200 || status == 429) << status;
    // Twelve requests compete for the five links of one address. A sixth success would mean that
    // both servers took the last place.
    EXPECT_EQ(std::ranges::count(links, 200), 5);

    Call anonymous;
    anonymous.origin = "";
    // Twenty misses stay under the limit of 30, so each must get its 404.
    const auto misses =
        at_once(servers, 20, [&](TestServer& s) { return s.get("/api/portal/" + std::string(43, 'x'), anonymous); });
    EXPECT_EQ(std::ranges::count(misses, 404), 20);
    auto db = servers.b.app().pool().acquire();
    auto counted = db->query("SELECT SUM(count) FROM portal_misses");
    ASSERT_TRUE(counted.next());
    // A lost update between the servers would leave the sum below 20.
    EXPECT_EQ(counted.get<std::int64_t>(0), 20);
}

}  // namespace
}  // namespace kes::server::testing
