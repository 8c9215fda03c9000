#pragma once
// A Client wired to a real TLS server on loopback, a keychain in memory and a
// recorder of what reached the server.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kes/client.h"
#include "temp_dir.h"
#include "tls_test_server.h"

namespace kes::testing {

struct SeenRequest {
    std::string method;
    std::string target;  // path and query as sent
    httplib::Headers headers;
    std::string body;

    [[nodiscard]] std::optional<std::string> header(const std::string& name) const {
        auto it = headers.find(name);
        if (it == headers.end()) return std::nullopt;
        return it->second;
    }
};

// Sets or unsets an environment variable for one test, restoring it after.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value != nullptr) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

class ClientOnServer : public ::testing::Test {
protected:
    using Reply = std::function<void(const httplib::Request&, httplib::Response&)>;

    static constexpr const char* app_url = "HTTP://LocalHost:1420";

    ClientOnServer() : server_(dir_.path()), no_token_(std::make_unique<ScopedEnvironment>("KESTRUM_TOKEN", nullptr)) {
        auto handler = [this](const httplib::Request& request, httplib::Response& response) {
            Reply reply;
            {
                std::lock_guard lock(mutex_);
                seen_.push_back({request.method, request.target, request.headers, request.body});
                reply = reply_;
            }
            if (reply) reply(request, response);
            else response.set_content(R"({"ok":true})", "application/json");
        };
        auto& http = server_.http();
        http.Get(".*", handler);
        http.Post(".*", handler);
        http.Put(".*", handler);
        http.Patch(".*", handler);
        http.Delete(".*", handler);
        server_.start();
    }

    // A client of the test server that trusts the test CA.
    [[nodiscard]] Client client(std::chrono::milliseconds time_limit = std::chrono::seconds(25),
                                std::string path = "") const {
        return make_client(server_.url() + path, server_.ca_file().string(), time_limit);
    }

    [[nodiscard]] Client make_client(const std::string& api_url, std::string extra_ca,
                                     std::chrono::milliseconds time_limit = std::chrono::seconds(25)) const {
        auto made = Client::create(api_url, app_url,
                                   ClientOptions{.keychain = keychain_,
                                                 .allow_loopback_http = false,
                                                 .extra_ca_file = std::move(extra_ca),
                                                 .time_limit = time_limit});
        EXPECT_TRUE(made.has_value()) << made.error();
        return *std::move(made);
    }

    void reply_with(Reply reply) {
        std::lock_guard lock(mutex_);
        reply_ = std::move(reply);
    }

    void reply_with(int status, std::string body, std::string content_type = "application/json") {
        reply_with([=](const httplib::Request&, httplib::Response& response) {
            response.status = status;
            if (!body.empty() || !content_type.empty()) response.set_content(body, content_type);
        });
    }

    [[nodiscard]] std::vector<SeenRequest> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }

    [[nodiscard]] SeenRequest last_seen() const {
        auto all = seen();
        EXPECT_FALSE(all.empty());
        return all.empty() ? SeenRequest{} : all.back();
    }

    [[nodiscard]] std::optional<std::string> stored_token(const Client& c) const {
        return keychain_->stored(keychain_service, c.api_url().href());
    }

    // The server goes first on destruction: its handlers use the members above it.
    TempDir dir_;
    mutable std::mutex mutex_;
    std::vector<SeenRequest> seen_;
    Reply reply_;
    std::shared_ptr<MemoryKeychain> keychain_ = std::make_shared<MemoryKeychain>();
    TlsTestServer server_;
    std::unique_ptr<ScopedEnvironment> no_token_;
};

}  // namespace kes::testing
