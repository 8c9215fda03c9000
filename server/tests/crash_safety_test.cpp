// Crash safety: the real server executable is killed with SIGKILL at random
// moments while eight clients write entries with idempotency keys. After each
// restart every acknowledged change is there exactly once, and replaying its
// key gives the same answer. KES_CRASH_KILLS sets the number of kills (a few
// in the test command; 50 for the figure).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "keyed_entries.h"
#include "server_process.h"
#include "temp_dir.h"
#include "util/time.h"

namespace kes::server::testing {
namespace {

using Json = nlohmann::json;

Json parsed(const std::string& text) { return Json::parse(text, nullptr, false); }

TEST(CrashSafety, EveryAcknowledgedChangeSurvivesASigkillExactlyOnce) {
    const char* wanted = std::getenv("KES_CRASH_KILLS");
    const int kills = wanted != nullptr ? std::max(1, std::atoi(wanted)) : 3;
    kes::testing::TempDir folder;
    const TestDatabase database;
    auto options = database_options(database, folder.path() / "data");
    options.insert(options.end(), {"--demo", "--quiet", "--ui", (folder.path() / "no-ui").string()});
    ServerProcess server(folder.path() / "server.log", options);
    ASSERT_TRUE(server.start());
    httplib::Client setup("127.0.0.1", server.port());
    auto signed_in = setup.Post("/api/demo/sign-in", "{}", "application/json");
    ASSERT_TRUE(signed_in);
    const auto token = parsed(signed_in->body)["token"].get<std::string>();
    auto snapshot = setup.Get("/api/v1/snapshot?from=2026-01-01&to=2026-01-02", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(snapshot);
    const auto project = parsed(snapshot->body)["projects"][0]["id"].get<std::string>();

    std::mt19937 random(20261215);
    std::vector<KeyedEntry> sent;
    std::mutex sent_mutex;
    int survived = 0;
    for (int round = 0; round < kills; ++round) {
        std::vector<KeyedEntry> round_sent;
        std::atomic<bool> running = true;
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c) {
            clients.emplace_back([&, c] {
                for (int n = 0; running; ++n) {
                    auto change = keyed_entry(
                        project, "crash-" + std::to_string(round) + "-" + std::to_string(c) + "-" + std::to_string(n),
                        1'790'000'000 + (round * 8 + c) * 1'000'000 + n * 600);
                    send_entry(server.port(), token, change);
                    const std::lock_guard lock(sent_mutex);
                    round_sent.push_back(change);
                    if (change.status == 0) return;  // the server is gone
                }
            });
        }
        // A random moment while the clients write.
        std::this_thread::sleep_for(std::chrono::milliseconds(50 + random() % 400));
        server.kill();
        running = false;
        for (auto& t : clients) t.join();
        ASSERT_TRUE(server.start()) << "round " << round;

        // Every change: acknowledged ones replay to the same answer; unanswered
        // ones are sent again under their key and land once.
        for (auto& change : round_sent) {
            auto again = change;
            send_entry(server.port(), token, again);
            ASSERT_NE(again.status, 0) << change.key;
            if (change.status != 0) {
                EXPECT_EQ(again.status, change.status) << change.key;
                EXPECT_EQ(parsed(again.answer), parsed(change.answer)) << change.key;
            } else {
                EXPECT_TRUE(again.status == 201) << change.key << " " << again.answer;
                change = again;
            }
        }
        sent.insert(sent.end(), round_sent.begin(), round_sent.end());
        ++survived;
    }
    // Each change is one entry, once.
    httplib::Client reader("127.0.0.1", server.port());
    auto listed = reader.Get("/api/v1/exports/time", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(listed);
    auto entries = entries_per_key(listed->body, "crash-");
    for (const auto& change : sent) EXPECT_EQ(entries[change.key], 1) << change.key;
    EXPECT_EQ(entries.size(), sent.size()) << "no entry without a change behind it";
    std::printf("crash safety: %d kills survived, %zu changes checked\n", survived, sent.size());
}

}  // namespace
}  // namespace kes::server::testing
