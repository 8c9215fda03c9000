#pragma once
// Request latency over many kept-alive connections, shared by the server's
// benchmarks (each a program of its own, so this stays in a header).

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace kes::server::bench {

inline double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

struct LatencyRun {
    int connections = 16;
    int requests = 1000;  // measured, over all connections
    int warm_up_per_connection = 4;
};

// One request on the connection's client; true on success. `body` is a buffer
// of the connection's own, kept across its requests.
using SendRequest = std::function<bool(httplib::Client& client, std::string& body)>;

// The milliseconds of each measured request. Warm-up requests (connections
// opened, statements prepared, pages cached on the server's side) are not
// measured; `before_each` runs before each measured request, outside its time.
// Failed requests, warm-up included, are added to `failures`.
inline std::vector<double> measure_latencies(int port, const LatencyRun& run, const SendRequest& send,
                                             std::atomic<int>& failures,
                                             const std::function<void()>& before_each = [] {}) {
    using Clock = std::chrono::steady_clock;
    std::vector<std::vector<double>> latencies(static_cast<std::size_t>(run.connections));
    std::atomic<int> next{0};
    std::latch warm(run.connections);
    std::vector<std::thread> threads;
    for (int t = 0; t < run.connections; ++t) {
        threads.emplace_back([&, t] {
            // Kept alive and without Nagle's delay on the separate header and
            // body writes, as browsers and curl connect.
            httplib::Client client("127.0.0.1", port);
            client.set_keep_alive(true);
            client.set_tcp_nodelay(true);
            std::string body;
            for (int i = 0; i < run.warm_up_per_connection; ++i) {
                if (!send(client, body)) ++failures;
            }
            warm.arrive_and_wait();
            while (next.fetch_add(1) < run.requests) {
                before_each();
                const auto start = Clock::now();
                const bool ok = send(client, body);
                const auto ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                if (!ok) ++failures;
                latencies[static_cast<std::size_t>(t)].push_back(ms);
            }
        });
    }
    for (auto& t : threads) t.join();
    std::vector<double> all;
    for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
    return all;
}

}  // namespace kes::server::bench
