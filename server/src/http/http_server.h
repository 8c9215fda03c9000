#pragma once
// Binds the application to a listening socket (plain HTTP or TLS) and runs it.
// Connections live on a few I/O threads, where waiting costs memory, not a
// thread; the application's handlers run on a bounded worker pool, so a slow
// database call never holds up reading or writing. `run` blocks until `stop`
// is called from another thread.

#include <chrono>
#include <cstddef>
#include <memory>

#include "app/app.h"
#include "kes/result.h"

namespace kes::server {

// What one server lets its clients hold. Beyond a cap a request or connection
// is refused with the error envelope: 413 body, 414 address, 431 head, 429 one
// address's connections, 503 all connections.
struct HttpLimits {
    std::size_t io_threads = 4;
    // Handlers at once; database work beyond the connection pool waits for it.
    std::size_t workers = 32;
    // Connections at once (further capped by the open-file limit), and from one
    // client address (Options::max_connections_per_address in the executable).
    std::size_t max_connections = kDefaultMaxConnections;
    std::size_t max_connections_per_address = kDefaultMaxConnectionsPerAddress;
    std::size_t max_body_bytes = 4 * 1024 * 1024;
    std::size_t max_header_bytes = 32 * 1024;
    std::size_t max_target_bytes = 8 * 1024;
    // Deadlines per request, not per read: the whole head, the body at a
    // minimum rate after a grace period, the wait for the next request on a
    // kept-alive connection, and a reply the client does not read.
    std::chrono::milliseconds head_timeout{10'000};
    std::chrono::milliseconds body_grace{10'000};
    std::size_t min_body_bytes_per_second = 16 * 1024;
    std::chrono::milliseconds keep_alive_idle{5'000};
    std::chrono::milliseconds reply_timeout{30'000};
    // On stop, requests in flight get this long to finish.
    std::chrono::milliseconds stop_grace{10'000};
};

// The limits the executable's options set.
[[nodiscard]] HttpLimits limits_from(const Options& options);

// Raises the process's open-file limit to what the system allows; returns the limit now in force.
std::size_t raise_open_file_limit();

class HttpServer {
public:
    explicit HttpServer(App& app, HttpLimits limits = {});
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds to the configured address and port (0: any free port); returns the port.
    [[nodiscard]] kes::Result<int> bind();
    // Serves until stop(); false when serving failed.
    bool run();
    // Stops accepting, lets requests in flight finish (within the stop grace),
    // closes the rest; run() then returns. Safe from any thread, and more than once.
    void stop();

    // Connections being served, and requests handed to the application and
    // not yet answered (tests wait on these).
    [[nodiscard]] std::size_t connections() const;
    [[nodiscard]] std::size_t requests_in_flight() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace kes::server
