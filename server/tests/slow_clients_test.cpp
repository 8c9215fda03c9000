// Clients that hold connections without finishing requests: idle, trickling a
// head or a body, or never reading the answer. They cost the server memory
// while their deadlines run, never the service of everyone else; and a stop
// lets the requests already in flight finish.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "db/database.h"
#include "raw_connection.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kConfigHead = "GET /api/config HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";

// Waits for `done` within a bound that only ends a failing run.
template <class Condition>
bool eventually(Condition done, std::chrono::milliseconds bound = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Connections that send a request head one byte at a time, from one thread.
class Tricklers {
public:
    Tricklers(int port, int count, std::chrono::milliseconds every) {
        for (int i = 0; i < count; ++i) connections_.push_back(std::make_unique<RawConnection>(port));
        thread_ = std::thread([this, every] {
            std::size_t at = 0;
            while (!stop_) {
                for (auto& c : connections_) (void)c->send(kConfigHead.substr(at % kConfigHead.size(), 1));
                ++at;
                sent_ = at;
                std::this_thread::sleep_for(every);
            }
        });
    }
    ~Tricklers() {
        stop_ = true;
        thread_.join();
    }
    Tricklers(const Tricklers&) = delete;
    Tricklers& operator=(const Tricklers&) = delete;

    [[nodiscard]] std::size_t bytes_sent_each() const { return sent_; }
    [[nodiscard]] int still_open() const {
        int open = 0;
        for (const auto& c : connections_) open += c->connected() && !c->closed_by_server() ? 1 : 0;
        return open;
    }

private:
    std::vector<std::unique_ptr<RawConnection>> connections_;
    std::atomic<bool> stop_{false};
    std::atomic<std::size_t> sent_{0};
    std::thread thread_;
};

HttpLimits roomy_limits() {
    HttpLimits limits;
    limits.max_connections_per_address = 10000;
    return limits;
}

TEST(SlowClients, IdleAndTricklingConnectionsDoNotDelayFreshRequests) {
    TestServer server(true, "", {}, roomy_limits());
    // More than the old layer had threads and queue places together.
    constexpr int kIdle = 400;
    constexpr int kSlow = 80;
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < kIdle; ++i) {
        idle.push_back(std::make_unique<RawConnection>(server.port()));
        ASSERT_TRUE(idle.back()->connected());
    }
    Tricklers slow(server.port(), kSlow, 20ms);
    ASSERT_TRUE(eventually([&] { return slow.bytes_sent_each() >= 3; }));
    // Each fresh request must be answered well before any held connection's
    // head deadline could free the server.
    for (int i = 0; i < 20; ++i) {
        httplib::Client client("127.0.0.1", server.port());
        client.set_read_timeout(5, 0);
        auto r = client.Get("/api/config");
        ASSERT_TRUE(r) << "fresh request " << i << ": " << httplib::to_string(r.error());
        EXPECT_EQ(r->status, 200);
    }
    // The pressure was there throughout: every held connection is still open.
    EXPECT_EQ(slow.still_open(), kSlow);
    int idle_open = 0;
    for (const auto& c : idle) idle_open += c->closed_by_server() ? 0 : 1;
    EXPECT_EQ(idle_open, kIdle);
}

// The head's deadline runs per request: a client sending a byte now and then
// never completes its head and is dropped, however often it sends.
TEST(SlowClients, ATrickledHeadIsDroppedAtItsDeadlineWhileStillSending) {
    auto limits = roomy_limits();
    limits.head_timeout = 500ms;
    TestServer server(true, "", {}, limits);
    Tricklers slow(server.port(), 1, 50ms);
    ASSERT_TRUE(eventually([&] { return slow.still_open() == 0; }));
    // Dropped before the head was whole: the client had more to send.
    EXPECT_LT(slow.bytes_sent_each(), kConfigHead.size());
}

TEST(SlowClients, ABodyBelowTheMinimumRateIsDropped) {
    auto limits = roomy_limits();
    limits.body_grace = 300ms;
    limits.min_body_bytes_per_second = 1000;
    TestServer server(true, "", {}, limits);
    RawConnection client(server.port());
    ASSERT_TRUE(client.send("POST /api/sign-out HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                            "Content-Length: 1000\r\n\r\n"));
    int sent = 0;
    while (sent < 1000 && client.send(" ")) {
        ++sent;
        if (client.closed_by_server()) break;
        std::this_thread::sleep_for(20ms);  // 50 bytes a second
    }
    EXPECT_TRUE(eventually([&] { return client.closed_by_server(); }));
    EXPECT_LT(sent, 1000);
}

TEST(SlowClients, AKeptAliveConnectionIsClosedWhenIdle) {
    auto limits = roomy_limits();
    limits.head_timeout = 60s;  // so only the idle limit can close it
    limits.keep_alive_idle = 200ms;
    TestServer server(true, "", {}, limits);
    RawConnection client(server.port());
    // Two requests at once: the connection outlives the first, then idles.
    const std::string request = "GET /api/config HTTP/1.1\r\nHost: x\r\n\r\n";
    ASSERT_TRUE(client.send(request + request));
    const auto replies = client.read_until_closed();
    const auto second = replies.find("HTTP/1.1 200", 1);
    EXPECT_TRUE(replies.starts_with("HTTP/1.1 200")) << replies;
    EXPECT_NE(second, std::string::npos) << replies;
    EXPECT_TRUE(client.saw_close());
}

TEST(SlowClients, AReplyTheClientDoesNotReadIsDropped) {
    kes::testing::TempDir ui;
    {
        std::ofstream(ui.path() / "index.html") << "<!doctype html>";
        std::ofstream big(ui.path() / "big.txt", std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (int i = 0; i < 32; ++i) big << block;
    }
    auto limits = roomy_limits();
    limits.reply_timeout = 300ms;
    TestServer server(true, ui.path().string(), {}, limits);
    RawConnection client(server.port(), 4096);
    ASSERT_TRUE(client.send("GET /big.txt HTTP/1.1\r\nHost: x\r\n\r\n"));
    // Not a byte read while the server writes: it gives up and closes.
    ASSERT_TRUE(eventually([&] { return server.http().connections() == 1; }));
    ASSERT_TRUE(eventually([&] { return server.http().connections() == 0; }));
    const auto received = client.read_until_closed();
    EXPECT_TRUE(client.saw_close());
    EXPECT_LT(received.size(), std::size_t{32} << 20);
}

// A request waits for the database's writer turn, held here, so it is still in flight when the stop comes.
TEST(SlowClients, StopLetsARequestInFlightFinishAndAcceptsNoMore) {
    auto server = std::make_unique<TestServer>(true, "", providers::ProviderSettings{}, roomy_limits());
    auto& pool = server->app().pool();
    auto lease = pool.acquire();
    auto writing = std::make_unique<db::Transaction>(*lease, true);
    httplib::Result answer{nullptr, httplib::Error::Unknown};
    std::jthread request([&] {
        httplib::Client client("127.0.0.1", server->port());
        client.set_read_timeout(20, 0);
        answer = client.Post("/api/demo/sign-in", httplib::Headers{{"Origin", server->app_url()}}, "{}",
                             "application/json");
    });
    ASSERT_TRUE(eventually([&] { return server->http().requests_in_flight() == 1; }));
    server->http().stop();
    // Once the listener is closed a new client finds nobody.
    ASSERT_TRUE(eventually([&] { return !RawConnection(server->port()).connected(); }));
    writing.reset();
    request.join();
    ASSERT_TRUE(answer) << httplib::to_string(answer.error());
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Connection"), "close");
}

TEST(SlowClients, ATrustedProxysClientsAreCountedByTheirForwardedAddress) {
    auto limits = roomy_limits();
    limits.max_connections_per_address = 1;
    TestServer server(true, "", {}, limits, [](Options& o) { o.trusted_proxies = {"127.0.0.1"}; });
    auto& pool = server.app().pool();
    auto lease = pool.acquire();
    auto writing = std::make_unique<db::Transaction>(*lease, true);
    // The proxy's connections carry one client's request in flight...
    const auto forwarded = [&](const std::string& chain) {
        return httplib::Headers{{"Origin", server.app_url()}, {"X-Forwarded-For", chain}};
    };
    httplib::Result held{nullptr, httplib::Error::Unknown};
    std::jthread request([&] {
        httplib::Client client("127.0.0.1", server.port());
        held = client.Post("/api/demo/sign-in", forwarded("198.51.100.1, 203.0.113.5"), "{}", "application/json");
    });
    ASSERT_TRUE(eventually([&] { return server.http().requests_in_flight() == 1; }));
    // ...so that client is at its share, whatever it forges to the left; another is not.
    httplib::Client client("127.0.0.1", server.port());
    auto same = client.Get("/api/config", forwarded("10.9.9.9, 203.0.113.5"));
    ASSERT_TRUE(same);
    EXPECT_EQ(same->status, 429);
    httplib::Client other_client("127.0.0.1", server.port());
    auto other = other_client.Get("/api/config", forwarded("203.0.113.6"));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    writing.reset();
    request.join();
    ASSERT_TRUE(held);
    EXPECT_EQ(held->status, 200);
}

}  // namespace
}  // namespace kes::server::testing
