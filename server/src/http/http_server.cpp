#include "http/http_server.h"

#include <httplib.h>
#include <sys/socket.h>

#include "http/api_error.h"

namespace kes::server {
namespace {

void send_error(httplib::Response& response, const ApiError& error) {
    add_security_headers(response);
    response.status = error.status;
    response.set_content(render_error(error, ""), "application/json");
}

std::size_t header_bytes(const httplib::Request& request) {
    std::size_t total = request.method.size() + request.target.size();
    for (const auto& [name, value] : request.headers) total += name.size() + value.size() + 4;
    return total;
}

// Refusals made before the app sees a request (most of them by httplib).
ApiError transport_error(int status) {
    switch (status) {
        case 413: return {413, "PAYLOAD_TOO_LARGE", "The request is too large."};
        case 414: return {414, "URI_TOO_LONG", "The request address is too long."};
        case 431: return {431, "HEADERS_TOO_LARGE", "The request headers are too large."};
        default: return {status, "BAD_REQUEST", "The request could not be read."};
    }
}

}  // namespace

HttpServer::HttpServer(App& app, HttpLimits limits) : app_(app) {
    const auto& o = app_.options();
    if (o.tls_cert) {
        server_ = std::make_unique<httplib::SSLServer>(o.tls_cert->c_str(), o.tls_key->c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    const auto handler = [this, limits](const httplib::Request& request, httplib::Response& response) {
        if (connections_ && connections_->refusing_here()) {
            send_error(response, {503, "SERVER_BUSY", "The server is busy. Try again in a moment."});
            response.set_header("Connection", "close");
            return;
        }
        if (header_bytes(request) > limits.max_header_bytes) {
            send_error(response, transport_error(431));
            return;
        }
        app_.handle(request, response);
    };
    server_->Get(".*", handler);
    server_->Post(".*", handler);
    server_->Put(".*", handler);
    server_->Patch(".*", handler);
    server_->Delete(".*", handler);
    server_->Options(".*", handler);
    server_->new_task_queue = [this, limits] {
        connections_ = new ConnectionQueue(limits.workers, limits.waiting_connections);
        return connections_;
    };
    server_->set_payload_max_length(limits.max_body_bytes);
    server_->set_read_timeout(limits.read_timeout_seconds, 0);
    server_->set_write_timeout(limits.write_timeout_seconds, 0);
    server_->set_keep_alive_timeout(limits.keep_alive_seconds);
    server_->set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes; without this the body can wait
    // for a delayed acknowledgement of the headers.
    server_->set_tcp_nodelay(true);
    // httplib listens with a backlog of 5, so a burst of clients connecting at once
    // overflows it and the kernel drops their handshakes; they retry a second or
    // more later. Its socket is noted here and listened on again, with a long
    // backlog, once bound.
    server_->set_socket_options([this](socket_t socket) {
        httplib::default_socket_options(socket);
        listening_socket_ = socket;
    });
    // Errors httplib raises itself (an oversized body, a malformed request) get the envelope too.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& response) {
        if (!response.body.empty()) return;
        send_error(response, transport_error(response.status));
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
    if (::listen(listening_socket_, SOMAXCONN) != 0) return kes::fail("Cannot listen on " + o.listen + ".");
    return port;
}

bool HttpServer::run() { return server_->listen_after_bind(); }

void HttpServer::stop() { server_->stop(); }

}  // namespace kes::server
