// Changes sent with an Idempotency-Key: replay, a reused key with another body,
// a duplicate while the first is in flight, and concurrent duplicates.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test_server.h"
#include "util/crypto.h"

namespace kes::server::testing {
namespace {

std::size_t count_clients(TestServer& server, const std::string& token, const std::string& name) {
    std::size_t n = 0;
    const auto snapshot = server.get(snapshot_path(), bearer(token));
    for (const auto& c : snapshot.body["clients"]) n += c["name"] == name;
    if (n == 0) {
        ADD_FAILURE() << snapshot.text.substr(0, 2000);
    }
    return n;
}

TEST(Idempotency, SameKeyReplaysDifferentBodyIsRefused) {
    TestServer server;
    const auto token = server.demo_token();
    const auto key = new_uuid();
    const Json body = {{"name", "Once"}, {"email", "once@example.com"}};
    auto first = server.post("/api/v1/clients", body, bearer(token, key));
    ASSERT_EQ(first.status, 201);
    auto second = server.post("/api/v1/clients", body, bearer(token, key));
    EXPECT_EQ(second.status, 201);
    EXPECT_EQ(second.body, first.body);
    EXPECT_EQ(count_clients(server, token, "Once"), 1u);

    auto other = server.post("/api/v1/clients", {{"name", "Twice"}, {"email", "once@example.com"}}, bearer(token, key));
    EXPECT_EQ(other.status, 422);
    EXPECT_EQ(other.code(), "IDEMPOTENCY_KEY_REUSED");

    // Keys are per workspace: another workspace may use the same key.
    const auto token_b = server.demo_token();
    EXPECT_EQ(server.post("/api/v1/clients", body, bearer(token_b, key)).status, 201);
    EXPECT_EQ(count_clients(server, token_b, "Once"), 1u);

    // Failed validations replay too, and are not re-run.
    const auto bad_key = new_uuid();
    auto bad = server.post("/api/v1/clients", {{"name", ""}, {"email", "x@y.example"}}, bearer(token, bad_key));
    EXPECT_EQ(bad.status, 400);
    EXPECT_EQ(server.post("/api/v1/clients", {{"name", ""}, {"email", "x@y.example"}}, bearer(token, bad_key)).body, bad.body);
}

TEST(Idempotency, DuplicateWhileInFlightAnswersConflictAndOldKeysExpire) {
    TestServer server;
    const auto token = server.demo_token();
    const auto workspace = server.get(snapshot_path(), bearer(token)).body["workspace"]["id"].get<std::string>();
    const Json body = {{"name", "Racing"}, {"email", "r@example.com"}};
    const auto key = new_uuid();
    const auto hash = sha256_hex("POST /api/v1/clients\n" + body.dump());
    {
        auto db = server.app().pool().acquire();
        db->exec("INSERT INTO idempotency_keys (scope, idem_key, request_hash, state, created_at) VALUES (?, ?, ?, 'pending', ?)",
                 "workspace:" + workspace, key, hash, static_cast<std::int64_t>(std::time(nullptr)));
    }
    auto busy = server.post("/api/v1/clients", body, bearer(token, key));
    EXPECT_EQ(busy.status, 409);
    EXPECT_EQ(busy.code(), "IDEMPOTENCY_IN_FLIGHT");
    // A reply older than 24 hours no longer replays.
    {
        auto db = server.app().pool().acquire();
        db->exec("UPDATE idempotency_keys SET state = 'done', status = 201, response = '{}', created_at = ? WHERE idem_key = ?",
                 static_cast<std::int64_t>(std::time(nullptr)) - 25 * 3600, key);
    }
    auto fresh = server.post("/api/v1/clients", body, bearer(token, key));
    EXPECT_EQ(fresh.status, 201);
    EXPECT_TRUE(fresh.body.contains("id"));
}

TEST(Idempotency, DuplicateOfARunningChangeIsAnsweredAtOnce) {
    TestServer server;
    const auto token = server.demo_token();
    const auto key = new_uuid();
    const Json body = {{"name", "Queued"}, {"email", "q@example.com"}};
    Response first;
    std::thread sender;
    {
        // Another writer holds the database, so the first request stays running.
        auto db = server.app().pool().acquire();
        db::Transaction writer(*db);
        sender = std::thread([&] { first = server.post("/api/v1/clients", body, bearer(token, key)); });
        while (server.app().changes_in_flight() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const auto duplicate = server.post("/api/v1/clients", body, bearer(token, key));
        EXPECT_EQ(duplicate.status, 409);
        EXPECT_EQ(duplicate.code(), "IDEMPOTENCY_IN_FLIGHT");
    }
    sender.join();
    EXPECT_EQ(first.status, 201);
    EXPECT_EQ(server.post("/api/v1/clients", body, bearer(token, key)).body, first.body);  // then replayed
    EXPECT_EQ(count_clients(server, token, "Queued"), 1u);
}

TEST(Idempotency, ConcurrentDuplicatesCreateOneRecord) {
    TestServer server;
    const auto token = server.demo_token();
    const auto key = new_uuid();
    const Json body = {{"name", "Concurrent"}, {"email", "c@example.com"}};
    std::atomic<int> created{0}, in_flight{0}, other{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            auto r = server.post("/api/v1/clients", body, bearer(token, key));
            if (r.status == 201) {
                ++created;
            } else if (r.status == 409 && r.code() == "IDEMPOTENCY_IN_FLIGHT") {
                ++in_flight;
            } else {
                ++other;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(other.load(), 0);
    EXPECT_GE(created.load(), 1);
    EXPECT_EQ(count_clients(server, token, "Concurrent"), 1u);
}

TEST(Idempotency, NewDeviceTokensAreNeverStoredForReplay) {
    TestServer server;
    const auto token = server.demo_token();
    const auto key = new_uuid();
    const Json body = {{"name", "My desktop"}, {"kind", "desktop"}};
    auto first = server.post("/api/v1/devices", body, bearer(token, key));
    ASSERT_EQ(first.status, 201);
    auto again = server.post("/api/v1/devices", body, bearer(token, key));
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.text.find(first.body["token"].get<std::string>()), std::string::npos);
    auto db = server.app().pool().acquire();
    auto cur = db->query("SELECT COUNT(*) FROM idempotency_keys WHERE response LIKE ?", "%" + first.body["token"].get<std::string>() + "%");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.i64(0), 0);
}

}  // namespace
}  // namespace kes::server::testing
