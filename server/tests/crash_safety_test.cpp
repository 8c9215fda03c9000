// Crash safety: the real server executable is killed with SIGKILL at random
// moments while eight clients write entries with idempotency keys. After each
// restart every acknowledged change is there exactly once, and replaying its
// key gives the same answer. KES_CRASH_KILLS sets the number of kills (a few
// in the test command; 50 for the figure).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "temp_dir.h"
#include "util/time.h"

extern char** environ;

namespace kes::server::testing {
namespace {

using Json = nlohmann::json;

// The server executable on a data folder that outlives it; started and killed at will.
class ServerRun {
public:
    explicit ServerRun(const std::filesystem::path& folder) : folder_(folder) {}
    ~ServerRun() { kill(); }
    ServerRun(const ServerRun&) = delete;
    ServerRun& operator=(const ServerRun&) = delete;

    // Starts the server and waits for its listening line; false when it never came.
    bool start() {
        const auto errors = folder_ / "server.log";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const std::string program = KES_SERVER_BINARY;
        const std::string data = (folder_ / "data").string();
        std::vector<std::string> args = {program, "--port", "0", "--data", data, "--demo", "--quiet",
                                         "--ui", (folder_ / "no-ui").string()};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) return false;
        const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
        // The line comes within moments; the server's own log is read until it does.
        // A busy machine can take a while, so the bound is a generous time, not a count.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            std::ifstream in(errors);
            std::stringstream text;
            text << in.rdbuf();
            std::smatch m;
            const auto s = text.str();
            if (std::regex_search(s, m, listening)) {
                port_ = std::stoi(m[1]);
                return true;
            }
            int status = 0;
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return false;
            }
            std::this_thread::yield();
        }
        return false;
    }

    void kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    [[nodiscard]] int port() const { return port_; }

private:
    std::filesystem::path folder_;
    pid_t pid_ = -1;
    int port_ = 0;
};

struct Sent {
    std::string key;
    Json body;
    int status = 0;       // 0: no answer (the server died first)
    std::string answer;  // the reply's text when answered
};

httplib::Result post_entry(int port, const std::string& token, const Sent& change) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(10, 0);
    return client.Post("/api/v1/entries",
                       {{"Authorization", "Bearer " + token}, {"Idempotency-Key", change.key}},
                       change.body.dump(), "application/json");
}

Json parsed(const std::string& text) { return Json::parse(text, nullptr, false); }

TEST(CrashSafety, EveryAcknowledgedChangeSurvivesASigkillExactlyOnce) {
    const char* wanted = std::getenv("KES_CRASH_KILLS");
    const int kills = wanted != nullptr ? std::max(1, std::atoi(wanted)) : 3;
    kes::testing::TempDir folder;
    ServerRun server(folder.path());
    ASSERT_TRUE(server.start());
    httplib::Client setup("127.0.0.1", server.port());
    auto signed_in = setup.Post("/api/demo/sign-in", "{}", "application/json");
    ASSERT_TRUE(signed_in);
    const auto token = parsed(signed_in->body)["token"].get<std::string>();
    auto snapshot = setup.Get("/api/v1/snapshot?from=2026-01-01&to=2026-01-02", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(snapshot);
    const auto project = parsed(snapshot->body)["projects"][0]["id"].get<std::string>();

    std::mt19937 random(20261215);
    std::vector<Sent> sent;
    std::mutex sent_mutex;
    int survived = 0;
    for (int round = 0; round < kills; ++round) {
        std::vector<Sent> round_sent;
        std::atomic<bool> running = true;
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c) {
            clients.emplace_back([&, c] {
                for (int n = 0; running; ++n) {
                    Sent change;
                    change.key = "crash-" + std::to_string(round) + "-" + std::to_string(c) + "-" + std::to_string(n);
                    const std::int64_t start = 1'790'000'000 + (round * 8 + c) * 1'000'000 + n * 600;
                    change.body = {{"projectId", project},
                                   {"description", change.key},
                                   {"startedAt", format_timestamp(start)},
                                   {"endedAt", format_timestamp(start + 300)},
                                   {"acknowledgeOverlap", true}};
                    if (auto r = post_entry(server.port(), token, change)) {
                        change.status = r->status;
                        change.answer = r->body;
                    }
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
            auto again = post_entry(server.port(), token, change);
            ASSERT_TRUE(again) << change.key;
            if (change.status != 0) {
                EXPECT_EQ(again->status, change.status) << change.key;
                EXPECT_EQ(parsed(again->body), parsed(change.answer)) << change.key;
            } else {
                EXPECT_TRUE(again->status == 201) << change.key << " " << again->body;
                change.status = again->status;
                change.answer = again->body;
            }
        }
        sent.insert(sent.end(), round_sent.begin(), round_sent.end());
        ++survived;
    }
    // Each change is one entry, once.
    httplib::Client reader("127.0.0.1", server.port());
    auto listed = reader.Get("/api/v1/exports/time", {{"Authorization", "Bearer " + token}});
    ASSERT_TRUE(listed);
    std::map<std::string, int> entries_per_key;
    const std::string& csv = listed->body;
    for (auto at = csv.find(",crash-"); at != std::string::npos; at = csv.find(",crash-", at + 1)) {
        const auto end = csv.find(',', at + 1);
        ++entries_per_key[csv.substr(at + 1, end - at - 1)];
    }
    for (const auto& change : sent) EXPECT_EQ(entries_per_key[change.key], 1) << change.key;
    EXPECT_EQ(entries_per_key.size(), sent.size()) << "no entry without a change behind it";
    std::printf("crash safety: %d kills survived, %zu changes checked\n", survived, sent.size());
}

}  // namespace
}  // namespace kes::server::testing
