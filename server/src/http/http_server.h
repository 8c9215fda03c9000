#pragma once
// Binds the application to a listening socket (plain HTTP or TLS) and runs it.
// `run` blocks until `stop` is called from another thread.

#include <memory>

#include "app/app.h"
#include "kes/result.h"

namespace httplib {
class Server;
}

namespace kes::server {

class HttpServer {
public:
    explicit HttpServer(App& app);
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
};

}  // namespace kes::server
