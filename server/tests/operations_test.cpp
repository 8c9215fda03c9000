// E-mail deliveries under operations (listing, retry) and what the demo
// workspace offers the review and settings screens.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>

#include "services/accounts.h"
#include "storage/accounts_store.h"
#include "test_server.h"
#include "util/crypto.h"

namespace kes::server::testing {
namespace {

// Returns the first match, or a JSON null that callers test with is_object or is_null. An item
// without the key counts as holding an empty string, but a key that is present must hold a string,
// because value() throws on a null or a number.
Json find_by(const Json& list, const std::string& key, const std::string& value) {
    for (const auto& item : list) {
        if (item.value(key, "") == value) return item;
    }
    return nullptr;
}

// Follows one failed delivery from the demo data through the API. The refused attempts come first,
// so the later success also shows that they left the delivery in its failed state.
TEST(Deliveries, FailedDeliveryIsRetriedOnceIntoTheOutbox) {
    TestServer server;
    const auto token = server.demo_token();
    auto before = server.get("/api/v1/operations", bearer(token));
    ASSERT_EQ(before.status, 200) << before.text;
    EXPECT_EQ(before.body["webhooks"], Json::array());
    const auto failed = find_by(before.body["delivery"], "state", "failed");
    ASSERT_TRUE(failed.is_object()) << before.text;
    EXPECT_EQ(failed["error_code"], "MAILBOX_UNAVAILABLE");
    EXPECT_TRUE(failed["created_at"].is_string());
    const std::string path = "/api/v1/delivery/" + failed["id"].get<std::string>() + "/retry";

    // Another workspace cannot see or retry it.
    const auto other = server.demo_token();
    EXPECT_TRUE(find_by(server.get("/api/v1/operations", bearer(other)).body["delivery"], "id", failed["id"]).is_null());
    // A delivery of another workspace answers 404, exactly like the random id below, so the reply
    // does not reveal that the id exists.
    EXPECT_EQ(server.post(path, Json::object(), bearer(other)).status, 404);
    EXPECT_EQ(server.post("/api/v1/delivery/" + new_uuid() + "/retry", Json::object(), bearer(token)).status, 404);

    auto retried = server.post(path, Json::object(), bearer(token, new_uuid()));
    ASSERT_EQ(retried.status, 200) << retried.text;
    // Reads the row again through the listing, so the check covers the stored state and not just
    // the reply to the retry.
    const auto after = find_by(server.get("/api/v1/operations", bearer(token)).body["delivery"], "id", failed["id"]);
    EXPECT_EQ(after["state"], "outbox");
    EXPECT_TRUE(after["error_code"].is_null());
    // A delivery that has not failed is never sent twice.
    auto again = server.post(path, Json::object(), bearer(token, new_uuid()));
    // The first retry moved the row to outbox, so it no longer counts as failed and a second retry
    // conflicts.
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.code(), "CONFLICT");
}

// One link is requested through the API with a mixed-case address and one is created directly in
// lower case. Both must be listed for the same user, so the case of the address must not separate
// them.
TEST(Deliveries, SignInMailIsListedForTheUserWhoUsedIt) {
    TestServer server;
    auto sent = server.post("/api/auth/sign-in/magic-link",
                            {{"email", "New@Example.com"}, {"callbackURL", "/today"}, {"newUserCallbackURL", "/onboard"}});
    ASSERT_EQ(sent.status, 200) << sent.text;
    // The mailed token only reaches the log; follow a second link made directly.
    std::string link;
    {
        // The block limits the database handle to this one call, so it is gone before the server
        // handles the next request.
        auto db = server.app().pool().acquire();
        link = accounts::create_sign_in_link(*db, {"new@example.com", "/today", "/onboard"}, std::time(nullptr)).token;
    }
    const auto cookie = session_cookie_of(server.get("/api/auth/magic-link/verify?token=" + link));
    ASSERT_FALSE(cookie.empty());
    auto onboarded = server.post("/api/onboard",
                                 {{"name", "New Studio"}, {"businessEmail", "new@example.com"}, {"timezone", "UTC"},
                                  {"defaultRate", 10000}},
                                 browser(cookie, server.app_url()));
    // The steps depend on each other: the link yields the session cookie, and onboarding with that
    // cookie has to succeed before operations are read for this user.
    ASSERT_EQ(onboarded.status, 201) << onboarded.text;

    auto ops = server.get("/api/v1/operations", browser(cookie));
    ASSERT_EQ(ops.status, 200) << ops.text;
    ASSERT_EQ(ops.body["delivery"].size(), 2u) << ops.text;
    // A multiset ignores the order of the listing but still counts duplicates, so two rows in the
    // same state would fail the comparison.
    std::multiset<std::string> states;
    for (const auto& d : ops.body["delivery"]) {
        EXPECT_EQ(d["kind"], "sign_in_link");
        states.insert(d["state"].get<std::string>());
    }
    // The requested link went to the outbox; the one made directly was never mailed.
    EXPECT_EQ(states, (std::multiset<std::string>{"outbox", "queued"}));
    // A demo visitor never sees them.
    const auto demo = server.get("/api/v1/operations", bearer(server.demo_token()));
    EXPECT_TRUE(find_by(demo.body["delivery"], "kind", "sign_in_link").is_null()) << demo.text;
}

// Flooring to whole days gives the UTC calendar date at any time of day: 23:59 UTC on 8 March 2026
// becomes 2026-03-08.
std::string utc_date(std::chrono::system_clock::time_point at) {
    const std::chrono::year_month_day day(std::chrono::floor<std::chrono::days>(at));
    char text[16];
    // The casts are needed because snprintf takes plain integers, not chrono types. The text has
    // ten characters plus the terminator, which fits the buffer.
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(day.year()),
                  static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
    return text;
}

TEST(Demo, OffersSessionsToReviewAndMatchingNotifications) {
    TestServer server;
    const auto token = server.demo_token();
    const auto now = std::chrono::system_clock::now();
    // The end date of a snapshot is exclusive in its metrics, so the range runs to tomorrow to
    // take in today. Starting eight days back makes room for the entries that approved sessions
    // refer to.
    const auto week = "/api/v1/snapshot?from=" + utc_date(now - std::chrono::days(8)) +
                      "&to=" + utc_date(now + std::chrono::days(1));
    auto snap = server.get(week, bearer(token));
    ASSERT_EQ(snap.status, 200) << snap.text;
    auto sessions = server.get("/api/v1/development-sessions", bearer(token)).body;

    int suggested = 0, unassigned = 0;
    for (const auto& s : sessions) {
        EXPECT_FALSE(s["evidence"].empty()) << s.dump();
        if (s["status"] == "suggested") ++suggested;
        // Counts a subset of the suggested sessions, those without a project, so one session can
        // raise both counters.
        if (s["status"] == "suggested" && s["project_id"].is_null()) ++unassigned;
        if (s["status"] == "approved") {
            // Review history points at a real entry of this workspace.
            EXPECT_TRUE(find_by(snap.body["entries"], "id", s["time_entry_id"]).is_object()) << s.dump();
        }
    }
    // Lower bounds, so the demo data may gain sessions without breaking the test.
    EXPECT_GE(suggested, 3);
    EXPECT_GE(unassigned, 1);

    int unreviewed = 0;
    for (const auto& e : snap.body["entries"]) unreviewed += e["reviewed"] == false ? 1 : 0;
    // The notification is only expected when something is unreviewed, so zero ends the test here.
    ASSERT_GT(unreviewed, 0);
    const auto review = find_by(snap.body["notifications"], "target", "time");
    // The count comes from the entries of the same snapshot, so title and list must agree,
    // including the grammar: 1 gives "1 entry needs review", 3 gives "3 entries need review".
    EXPECT_EQ(review["title"], std::to_string(unreviewed) + (unreviewed == 1 ? " entry needs" : " entries need") + " review");
    EXPECT_TRUE(find_by(snap.body["notifications"], "target", "development").is_object());
}

}  // namespace
}  // namespace kes::server::testing
