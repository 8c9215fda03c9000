#pragma once
// Binds the application to a listening socket (plain HTTP or TLS) and runs it.
// `run` blocks until `stop` is called from another thread.

#include <cstddef>
#include <ctime>
#include <memory>

#include "app/app.h"
#include "http/connection_queue.h"
#include "kes/result.h"

namespace httplib {
class Server;
}

namespace kes::server {

// What one server lets its clients hold. Beyond a cap a request or connection
// is refused with the error envelope: 413 body, 431 headers, 503 connections.
struct HttpLimits {
    // Each keep-alive connection holds a worker while it is open, so there are
    // more workers than cores; database work is bounded by the connection pool.
    std::size_t workers = 64;
    std::size_t waiting_connections = 256;
    std::size_t max_body_bytes = 4 * 1024 * 1024;
    std::size_t max_header_bytes = 32 * 1024;
    // A client that stops sending mid-request, or sits idle between requests,
    // gives its worker back after these.
    time_t read_timeout_seconds = 10;
    time_t write_timeout_seconds = 10;
    time_t keep_alive_seconds = 5;
};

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
    void stop();

private:
    App& app_;
    std::unique_ptr<httplib::Server> server_;
    // Made (and later deleted) by httplib when it starts serving.
    ConnectionQueue* connections_ = nullptr;
    // The socket httplib made to listen on, once bound.
    int listening_socket_ = -1;
};

}  // namespace kes::server
