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

#include "test_server.h"

namespace kes::server::testing {
namespace {

// A connection that says nothing, holding its place until the server drops it.
class SilentConnection {
public:
    explicit SilentConnection(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~SilentConnection() { ::close(fd_); }
    SilentConnection(const SilentConnection&) = delete;
    SilentConnection& operator=(const SilentConnection&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }
    // Blocks until the server closes the connection; true when it did.
    bool wait_until_dropped() {
        char byte = 0;
        return ::recv(fd_, &byte, 1, 0) == 0;
    }

private:
    int fd_;
    bool connected_ = false;
};

HttpLimits small_limits(std::size_t connections) {
    HttpLimits limits;
    limits.max_connections = connections;
    limits.max_body_bytes = 1024;
    limits.max_header_bytes = 2048;
    limits.head_timeout = std::chrono::seconds(1);
    limits.keep_alive_idle = std::chrono::seconds(1);
    return limits;
}

TEST(HttpLimits, OversizedBodiesAndHeadersAreRefusedWithTheEnvelope) {
    TestServer server(true, "", {}, small_limits(4));
    httplib::Client client("127.0.0.1", server.port());
    struct Case {
        const char* name;
        httplib::Headers headers;
        std::string body;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"a body within the cap", {}, "{}", 200, ""},
        {"a body over the cap", {}, std::string(2048, ' '), 413, "PAYLOAD_TOO_LARGE"},
        {"headers over the cap", {{"X-One", std::string(1000, 'a')}, {"X-Two", std::string(1000, 'b')},
                                  {"X-Three", std::string(1000, 'c')}}, "{}", 431, "HEADERS_TOO_LARGE"},
    };
    for (const auto& c : cases) {
        auto headers = c.headers;
        headers.emplace("Origin", server.app_url());
        auto r = client.Post("/api/sign-out", headers, c.body, "application/json");
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name;
        const auto body = Json::parse(r->body, nullptr, false);
        ASSERT_TRUE(body.is_object()) << c.name << ": " << r->body;
        if (c.status != 200) {
            EXPECT_EQ(body["error"]["code"], c.code) << c.name;
        }
    }
}

TEST(HttpLimits, ConnectionsBeyondTheBoundAreRefusedAndIdleOnesTimeOut) {
    TestServer server(true, "", {}, small_limits(1));
    SilentConnection idle(server.port());
    ASSERT_TRUE(idle.connected());
    // The one connection allowed is held by the silent one: refused at once.
    httplib::Client client("127.0.0.1", server.port());
    auto busy = client.Get("/api/config");
    ASSERT_TRUE(busy);
    EXPECT_EQ(busy->status, 503);
    EXPECT_EQ(Json::parse(busy->body)["error"]["code"], "SERVER_BUSY");
    // The silent client is dropped after the time-out, which frees its place
    // (a moment after the close, so a refusal or two may still come first).
    EXPECT_TRUE(idle.wait_until_dropped());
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

}  // namespace
}  // namespace kes::server::testing
