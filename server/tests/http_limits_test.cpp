// What one client may hold of the server: body and header caps, time-outs for
// idle connections, and a bounded number of connections with a clear refusal.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <vector>

#include "http/client_address.h"
#include "raw_connection.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

HttpLimits small_limits(std::size_t connections) {
    HttpLimits limits;
    limits.max_connections = connections;
    limits.max_body_bytes = 1024;
    limits.max_header_bytes = 2048;
    limits.max_target_bytes = 1024;
    limits.head_timeout = std::chrono::seconds(1);
    limits.keep_alive_idle = std::chrono::seconds(1);
    return limits;
}

TEST(HttpLimits, OversizedBodiesAndHeadersAreRefusedWithTheEnvelope) {
    TestServer server(true, "", {}, small_limits(4));
    httplib::Client client("127.0.0.1", server.port());
    const std::string path = "/api/sign-out";
    struct Case {
        const char* name;
        std::string path;
        httplib::Headers headers;
        std::string body;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"a body within the cap", path, {}, "{}", 200, ""},
        {"a body over the cap", path, {}, std::string(2048, ' '), 413, "PAYLOAD_TOO_LARGE"},
        {"headers over the cap", path, {{"X-One", std::string(1000, 'a')}, {"X-Two", std::string(1000, 'b')},
                                        {"X-Three", std::string(1000, 'c')}}, "{}", 431, "HEADERS_TOO_LARGE"},
        {"one header line over the cap", path, {{"X-One", std::string(4000, 'a')}}, "{}", 431, "HEADERS_TOO_LARGE"},
        {"an address over its cap", path + "?pad=" + std::string(1200, 'a'), {}, "{}", 414, "URI_TOO_LONG"},
        {"an address over the head's cap", path + "?pad=" + std::string(4000, 'a'), {}, "{}", 414, "URI_TOO_LONG"},
    };
    for (const auto& c : cases) {
        auto headers = c.headers;
        headers.emplace("Origin", server.app_url());
        auto r = client.Post(c.path, headers, c.body, "application/json");
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name;
        const auto body = Json::parse(r->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.name << ": " << r->body;
        if (c.status != 200) {
            EXPECT_EQ(body["error"]["code"], c.code) << c.name;
        }
    }
}

// A client that trickles a huge chunked body is cut off at the cap, not when it ends.
TEST(HttpLimits, AChunkedBodyOverTheCapIsRefused) {
    TestServer server(true, "", {}, small_limits(4));
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.send("POST /api/sign-out HTTP/1.1\r\nHost: x\r\nOrigin: " + server.app_url() +
                                "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n"));
    const std::string chunk = "400\r\n" + std::string(1024, ' ') + "\r\n";
    for (int i = 0; i < 4 && connection.send(chunk); ++i) {
    }
    const auto reply = connection.read_until_closed();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 413")) << reply;
    EXPECT_NE(reply.find("PAYLOAD_TOO_LARGE"), std::string::npos) << reply;
}

TEST(HttpLimits, OneAddressHoldsOnlyItsShareOfConnections) {
    auto limits = small_limits(16);
    limits.max_connections_per_address = 2;
    TestServer server(true, "", {}, limits);
    RawConnection first(server.port());
    RawConnection second(server.port());
    ASSERT_TRUE(first.connected() && second.connected());
    RawConnection third(server.port());
    ASSERT_TRUE(third.send("GET /api/config HTTP/1.1\r\nHost: x\r\n\r\n"));
    const auto reply = third.read_until_closed();
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 429")) << reply;
    EXPECT_NE(reply.find("TOO_MANY_CONNECTIONS"), std::string::npos) << reply;
}

TEST(HttpLimits, ConnectionsBeyondTheBoundAreRefusedAndIdleOnesTimeOut) {
    TestServer server(true, "", {}, small_limits(1));
    RawConnection idle(server.port());
    ASSERT_TRUE(idle.connected());
    // The one connection allowed is held by the silent one: refused at once.
    httplib::Client client("127.0.0.1", server.port());
    auto busy = client.Get("/api/config");
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(Json::parse(busy->body)["error"]["code"], "SERVER_BUSY");
    // The silent client is dropped after the time-out, which frees its place
    // (a moment after the close, so a refusal or two may still come first).
    idle.read_until_closed();
    EXPECT_TRUE(idle.saw_close());
    int status = 0;
    for (int attempt = 0; attempt < 1000 && status != 200; ++attempt) {
        auto r = client.Get("/api/config");
        ASSERT_TRUE(r);
        status = r->status;
    }
    EXPECT_EQ(status, 200);
}

TEST(HttpLimits, ABurstOfClientsIsHeldByTheKernelUntilTheServerAcceptsThem) {
    kes::testing::TempDir dir;
    Options options;
    options.port = 0;
    options.data_dir = dir.path() / "data";
    options.ui_dir = (dir.path() / "no-ui").string();
    options.quiet = true;
    App app(options);
    HttpServer server(app);
    const auto port = server.bind();
    ASSERT_TRUE(port) << port.error();
    // Bound but not serving, so nothing is accepted: every handshake of the burst
    // must still complete, held in the listening queue (a short queue drops them).
    constexpr int kBurst = 64;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(*port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> clients;
    for (int i = 0; i < kBurst; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        ASSERT_GE(fd, 0);
        clients.push_back({fd, POLLOUT, 0});
        const int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ASSERT_TRUE(rc == 0 || errno == EINPROGRESS);
    }
    // A dropped handshake stays pending; the deadline only bounds a failing run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    int connected = 0;
    int pending = kBurst;
    while (pending > 0 && std::chrono::steady_clock::now() < deadline) {
        ::poll(clients.data(), clients.size(), 100);
        for (auto& client : clients) {
            if (client.fd < 0 || client.revents == 0) continue;
            int error = -1;
            socklen_t size = sizeof error;
            ::getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &size);
            if (error == 0) ++connected;
            ::close(client.fd);
            client.fd = -1;
            --pending;
        }
    }
    for (const auto& client : clients) {
        if (client.fd >= 0) ::close(client.fd);
    }
    EXPECT_EQ(connected, kBurst);
}

TEST(HttpLimits, BehindTrustedProxiesTheClientIsTheLastUntrustedHop) {
    const std::vector<std::string> proxies = {"10.0.0.1", "10.0.0.2"};
    struct Case {
        const char* peer;
        const char* forwarded_for;
        const char* client;
    };
    const Case cases[] = {
        {"192.0.2.9", "203.0.113.5", "192.0.2.9"},                     // a direct client cannot claim another address
        {"10.0.0.1", "203.0.113.5", "203.0.113.5"},                    // the proxy's client
        {"10.0.0.1", "198.51.100.7, 203.0.113.5", "203.0.113.5"},      // hops to the left may be forged
        {"10.0.0.1", "203.0.113.5, 10.0.0.2", "203.0.113.5"},          // through two trusted proxies
        {"10.0.0.1", "::ffff:203.0.113.5", "203.0.113.5"},             // one form per address
        {"10.0.0.1", "", "10.0.0.1"},                                  // nothing forwarded: the proxy itself
        {"10.0.0.1", "10.0.0.2,", "10.0.0.2"},                         // only trusted hops
    };
    for (const auto& c : cases) {
        EXPECT_EQ(client_address(c.peer, proxies, c.forwarded_for), c.client) << c.peer << " / " << c.forwarded_for;
    }
}

}  // namespace
}  // namespace kes::server::testing
