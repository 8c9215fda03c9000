#include "http/http_server.h"

#include <httplib.h>

#include "http/api_error.h"

namespace kes::server {
namespace {
constexpr std::size_t kWorkerThreads = 32;
}  // namespace

HttpServer::HttpServer(App& app) : app_(app) {
    const auto& o = app_.options();
    if (o.tls_cert) {
        server_ = std::make_unique<httplib::SSLServer>(o.tls_cert->c_str(), o.tls_key->c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    const auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        app_.handle(request, response);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Patch(".*", handler);
    server_->Delete(".*", handler);
    server_->Options(".*", handler);
    // Each keep-alive connection holds a worker while it is open, so the pool is
    // larger than the core count; database work is bounded by the connection pool.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    server_->set_payload_max_length(4 * 1024 * 1024);
    server_->set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this the body can wait
    // for a delayed acknowledgement of the headers.
    server_->set_tcp_nodelay(true);
    // Errors httplib raises itself (an oversized body, a malformed request) get the envelope too.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        add_security_headers(response);
        const std::string message = response.status == 413 ? "The request is too large." : "The request could not be read.";
        response.set_content(render_error({response.status, "BAD_REQUEST", message}, ""), "application/json");
    });
}

HttpServer::~HttpServer() = default;

kes::Result<int> HttpServer::bind() {
    if (!server_->is_valid()) return kes::fail("The TLS certificate or key could not be loaded.");
    const auto& o = app_.options();
    int port = o.port;
    if (port == 0) {
        port = server_->bind_to_any_port(o.listen);
        if (port < 0) return kes::fail("Cannot listen on " + o.listen + ".");
    } else if (!server_->bind_to_port(o.listen, port)) {
        return kes::fail("Cannot listen on " + o.listen + " port " + std::to_string(port) + ".");
    }
    return port;
}

bool HttpServer::run() { return server_->listen_after_bind(); }

void HttpServer::stop() { server_->stop(); }

}  // namespace kes::server
