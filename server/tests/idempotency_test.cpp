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

// Each test starts a server of its own, signs in to a demo workspace and sends one change
// repeatedly under a single key, then checks both the replies and what was stored. Where HTTP
// alone can't bring about a state, the test writes to idempotency_keys or holds a transaction open
// through the server's own pool. Counting clients by name in the snapshot shows a change that ran
// twice even if its replies looked right. A count of zero is itself reported as a failure, with
// the start of the snapshot, so the counter can't be used to assert that a client is absent.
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
    // The body carries the new client's id, so equal bodies mean the first reply came back, not
    // that a second client was made.
    EXPECT_EQ(second.body, first.body);
    EXPECT_EQ(count_clients(server, token, "Once"), 1u);

    // Only the name differs; the shared e-mail shows that the whole body is compared.
    auto other = server.post("/api/v1/clients", {{"name", "Twice"}, {"email", "once@example.com"}}, bearer(token, key));
    EXPECT_EQ(other.status, 422);
    EXPECT_EQ(other.code(), "IDEMPOTENCY_KEY_REUSED");

    // Keys are per workspace: another workspace may use the same key.
    const auto token_b = server.demo_token();
    EXPECT_EQ(server.post("/api/v1/clients", body, bearer(token_b, key)).status, 201);
    // A reply replayed from the first workspace would also be a 201, so the client has to be found
    // in this one.
    EXPECT_EQ(count_clients(server, token_b, "Once"), 1u);

}

// A user who is refused (overlap, a bad field) corrects the form and saves
// again under the key the flow keeps; the correction must run, once.
TEST(Idempotency, ARefusedChangeLeavesNoRecordSoTheCorrectedRetryRuns) {
    TestServer server;
    const auto token = server.demo_token();
    const auto project = server.get(snapshot_path(), bearer(token)).body["projects"][0]["id"].get<std::string>();
    const Json booked = {{"projectId", project}, {"startedAt", "2026-03-02T09:00:00Z"}, {"endedAt", "2026-03-02T10:00:00Z"}};
    // Sent without a key, this entry takes the hour that the first case below then collides with.
    ASSERT_EQ(server.post("/api/v1/entries", booked, bearer(token)).status, 201);
    Json overlapping = booked;
    // Same project and times as the booked entry; the flag alone turns the refusal into a 201.
    overlapping["acknowledgeOverlap"] = true;
    struct Case {
        const char* name;
        std::string path;  // with and without the one-transaction path
        Json refused;
        std::string refused_code;
        Json corrected;
        int created;
    };
    const Case cases[] = {
        {"entry overlap", "/api/v1/entries", booked, "OVERLAP", overlapping, 201},
        {"client field", "/api/v1/clients", {{"name", ""}, {"email", "x@y.example"}}, "INVALID_REQUEST",
         {{"name", "Fixed"}, {"email", "x@y.example"}}, 201},
        {"repository field", "/api/v1/repositories", {{"projectId", nullptr}, {"identity", "no slash"}}, "INVALID_REQUEST",
         {{"projectId", nullptr}, {"identity", "acme/site"}}, 201},
    };
    for (const auto& c : cases) {
        const auto key = new_uuid();
        const auto refused = server.post(c.path, c.refused, bearer(token, key));
        EXPECT_EQ(refused.code(), c.refused_code) << c.name;
        // The same refused body runs again rather than replaying the refusal.
        const auto again = server.post(c.path, c.refused, bearer(token, key));
        EXPECT_EQ(again.code(), c.refused_code) << c.name;
        // A rerun and a replayed refusal would carry the same code; only this header tells them
        // apart.
        EXPECT_EQ(again.headers.count("Idempotent-Replayed"), 0u) << c.name;

        const auto corrected = server.post(c.path, c.corrected, bearer(token, key));
        ASSERT_EQ(corrected.status, c.created) << c.name << " " << corrected.text;
        const auto replay = server.post(c.path, c.corrected, bearer(token, key));
        EXPECT_EQ(replay.body, corrected.body) << c.name;
        EXPECT_EQ(replay.headers.count("Idempotent-Replayed"), 1u) << c.name;
        // Once completed, the key belongs to the corrected change.
        EXPECT_EQ(server.post(c.path, c.refused, bearer(token, key)).code(), "IDEMPOTENCY_KEY_REUSED") << c.name;
    }
    const auto day = server.get("/api/v1/snapshot?from=2026-03-02&to=2026-03-03", bearer(token)).body["entries"];
    // The booked entry and the acknowledged overlap: the refused sends and the replay must have
    // added nothing.
    EXPECT_EQ(day.size(), 2u);
    EXPECT_EQ(count_clients(server, token, "Fixed"), 1u);
}

TEST(Idempotency, DuplicateWhileInFlightAnswersConflictAndOldKeysExpire) {
    TestServer server;
    const auto token = server.demo_token();
    const auto workspace = server.get(snapshot_path(), bearer(token)).body["workspace"]["id"].get<std::string>();
    const Json body = {{"name", "Racing"}, {"email", "r@example.com"}};
    const auto key = new_uuid();
    // Has to equal the hash the server works out for the request below: method, path, newline,
    // body. With any other value the key would count as reused with another body, and the
    // in-flight answer would not be reached.
    const auto hash = sha256_hex("POST /api/v1/clients\n" + body.dump());
    {
        auto db = server.app().pool().acquire();
        // Stands for a first request that has started and not finished. The scope holds the
        // workspace id, which is what keeps equal keys of two workspaces apart.
        db->exec("INSERT INTO idempotency_keys (scope, idem_key, request_hash, state, created_at) VALUES (?, ?, ?, 'pending', ?)",
                 "workspace:" + workspace, key, hash, static_cast<std::int64_t>(std::time(nullptr)));
    }
    auto busy = server.post("/api/v1/clients", body, bearer(token, key));
    EXPECT_EQ(busy.status, 409);
    EXPECT_EQ(busy.code(), "IDEMPOTENCY_IN_FLIGHT");
    // A reply replays for 24 hours, and no longer.
    const auto finish = [&](int hours_ago) {
        auto db = server.app().pool().acquire();
        // The canned response is unlike a real client's reply, so the checks below can tell a
        // replay from a change that ran.
        db->exec("UPDATE idempotency_keys SET state = 'done', status = 201, response = '{\"replayed\":true}', "
                 "created_at = ? WHERE idem_key = ?",
                 static_cast<std::int64_t>(std::time(nullptr)) - hours_ago * 3600, key);
    };
    // 23 hours is 82,800 seconds, inside the 86,400 of a day; the 25 used further down is 90,000,
    // past it.
    finish(23);
    auto replayed = server.post("/api/v1/clients", body, bearer(token, key));
    EXPECT_EQ(replayed.status, 201);
    EXPECT_EQ(replayed.body, Json({{"replayed", true}})) << "23 hours old";
    finish(25);
    auto fresh = server.post("/api/v1/clients", body, bearer(token, key));
    EXPECT_EQ(fresh.status, 201);
    // The canned response has no id, so finding one proves the expired row was passed over and the
    // change ran.
    EXPECT_TRUE(fresh.body.contains("id"));
}

TEST(Idempotency, DuplicateOfARunningChangeIsAnsweredAtOnce) {
    TestServer server;
    const auto token = server.demo_token();
    const auto key = new_uuid();
    const Json body = {{"name", "Queued"}, {"email", "q@example.com"}};
    // The sender thread writes this, so it must outlive the block and be read only after the join.
    Response first;
    std::thread sender;
    {
        // Another writer holds the database, so the first request stays running
        // (PostgreSQL lets writers run side by side: there the writer locks the
        // workspace row that a new client's row refers to).
        auto db = server.app().pool().acquire();
        // Declared after the connection, so it ends first, while the connection is still held.
        db::Transaction writer(*db);
        if (on_postgres()) db->query("SELECT id FROM workspaces FOR UPDATE").run();
        sender = std::thread([&] { first = server.post("/api/v1/clients", body, bearer(token, key)); });
        while (server.app().changes_in_flight() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // Sent only once the first change counts as in flight; any sooner, this one might be the
        // change that runs, and would wait on the lock this very thread holds. The reply must
        // arrive while the writer is still open, so it can't depend on how the first one ends.
        const auto duplicate = server.post("/api/v1/clients", body, bearer(token, key));
        EXPECT_EQ(duplicate.status, 409);
        EXPECT_EQ(duplicate.code(), "IDEMPOTENCY_IN_FLIGHT");
    }
    // Joining inside the block would deadlock: the first request can't finish until the writer
    // there lets go.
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
    // These count replies, not clients: a 201 may be the original or a replay of it.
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
    // The exact split depends on timing. Three 201s and five in-flight answers are as valid as one
    // and seven, since a duplicate that arrives after the first has finished is replayed; the
    // single client below is the firm rule.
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
    // Replaying would need the token kept in the stored response, so the repeat is refused
    // instead.
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(again.text.find(first.body["token"].get<std::string>()), std::string::npos);
    auto db = server.app().pool().acquire();
    // Searches the responses of all keys, with the token anywhere in the text, so a copy stored
    // under another key would be found too.
    auto cur = db->query("SELECT COUNT(*) FROM idempotency_keys WHERE response LIKE ?", "%" + first.body["token"].get<std::string>() + "%");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::int64_t>(0), 0);
}

}  // namespace
}  // namespace kes::server::testing
