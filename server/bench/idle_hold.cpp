// Idle and slow clients against the real server in-process: 5,000 connections
// that say nothing and 500 that trickle a request head a byte a second, held
// for 15 s (each one the server drops at its deadline is opened again), while
// 50 fresh requests are timed, spread over that time. Prints the slowest of
// them, the fewest connections of each kind held while they ran, and the
// process's memory with them held (the clients' side is a socket each).

#include <fcntl.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/app.h"
#include "http/http_server.h"
#include "util/crypto.h"

using namespace kes::server;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kIdle = 5000;
constexpr int kSlow = 500;
constexpr int kFresh = 50;
constexpr auto kHold = 15s;
constexpr std::string_view kSlowHead = "GET /api/config HTTP/1.1\r\nHost: bench\r\nX-Slow: ";

// Resident memory of this process, in MiB.
double resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
    }
    return 0;
}

// Connections of one kind, reopened when the server drops them.
class Held {
public:
    Held(int port, int count, bool slow) : port_(port), slow_(slow), fds_(static_cast<std::size_t>(count), -1) {}
    ~Held() {
        for (int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // Reopens dropped connections, and sends the slow ones their next byte when due.
    void tend(bool send_byte) {
        std::vector<pollfd> polls;
        polls.reserve(fds_.size());
        for (int fd : fds_) polls.push_back({fd, static_cast<short>(POLLIN), 0});
        ::poll(polls.data(), polls.size(), 0);
        int held = 0;
        for (std::size_t i = 0; i < fds_.size(); ++i) {
            bool dropped = fds_[i] < 0;
            if (!dropped && (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
                char byte = 0;
                dropped = ::recv(fds_[i], &byte, 1, MSG_DONTWAIT) <= 0;
            }
            if (!dropped && slow_ && send_byte) {
                const char next = kSlowHead[sent_ % kSlowHead.size()];
                dropped = ::send(fds_[i], &next, 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1;
            }
            if (dropped) {
                if (fds_[i] >= 0) ::close(fds_[i]);
                fds_[i] = open();
            }
            held += fds_[i] >= 0 ? 1 : 0;
        }
        if (slow_ && send_byte) ++sent_;
        held_ = held;
    }

    [[nodiscard]] int held() const { return held_; }

private:
    int open() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    int port_;
    bool slow_;
    std::vector<int> fds_;
    std::size_t sent_ = 0;
    int held_ = 0;
};

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / ("kes-idle-hold-" + new_uuid());
    Options options;
    options.port = 0;
    options.data_dir = dir / "data";
    options.ui_dir = dir / "no-ui";
    options.quiet = true;
    int rc = 0;
    {
        App app(options);
        HttpLimits limits;
        limits.max_connections_per_address = 100000;  // every client here is on loopback
        HttpServer server(app, limits);
        const int port = *server.bind();
        std::thread serving([&] { server.run(); });

        Held idle(port, kIdle, false);
        Held slow(port, kSlow, true);
        std::atomic<bool> holding{true};
        std::atomic<int> fewest_idle{kIdle}, fewest_slow{kSlow};
        std::atomic<bool> measuring{false};
        std::thread tender([&] {
            auto next_byte = Clock::now();
            while (holding) {
                const bool due = Clock::now() >= next_byte;
                if (due) next_byte += 1s;
                idle.tend(false);
                slow.tend(due);
                if (measuring) {
                    fewest_idle = std::min(fewest_idle.load(), idle.held());
                    fewest_slow = std::min(fewest_slow.load(), slow.held());
                }
                std::this_thread::sleep_for(50ms);
            }
        });
        // Every connection opened once before the clock starts.
        while (idle.held() < kIdle || slow.held() < kSlow) std::this_thread::sleep_for(50ms);
        measuring = true;

        std::vector<double> latencies;
        double memory = 0;
        const auto start = Clock::now();
        for (int i = 0; i < kFresh; ++i) {
            std::this_thread::sleep_until(start + kHold * i / kFresh);
            const auto began = Clock::now();
            httplib::Client client("127.0.0.1", port);
            client.set_read_timeout(30, 0);
            auto r = client.Get("/api/config");
            latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
            if (!r || r->status != 200) {
                std::fprintf(stderr, "fresh request %d failed\n", i);
                rc = 1;
            }
            memory = std::max(memory, resident_mib());
        }
        measuring = false;
        holding = false;
        tender.join();
        std::printf("bench server-idle-hold-slowest-ms: %.1f ms\n", *std::max_element(latencies.begin(), latencies.end()));
        std::printf("bench server-idle-hold-idle: %d connections\n", fewest_idle.load());
        std::printf("bench server-idle-hold-slow: %d connections\n", fewest_slow.load());
        std::printf("bench server-idle-hold-memory: %.0f MiB\n", memory);
        server.stop();
        serving.join();
    }
    std::filesystem::remove_all(dir);
    return rc;
}
