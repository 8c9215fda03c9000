#pragma once
// A fake of the payment provider's API on 127.0.0.1, started by a test: the
// few endpoints the test-mode provider calls, with idempotency keys honoured
// as the real API does, a switch for how the next charge ends, and a way to
// deliver signed webhook events to a server.

#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "providers/payment_provider.h"
#include "providers/webhook_signature.h"

namespace kes::server::testing {

class FakeStripe {
public:
    enum class NextCharge { Succeed, Decline, NeedAuthentication, LoseReply };

    FakeStripe();
    ~FakeStripe();
    FakeStripe(const FakeStripe&) = delete;
    FakeStripe& operator=(const FakeStripe&) = delete;

    [[nodiscard]] providers::ProviderSettings settings() const;
    [[nodiscard]] std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    void set_next_charge(NextCharge next) { next_charge_ = next; }
    void set_account_ready(bool ready) { account_ready_ = ready; }
    // Runs `hook` inside the next charge call, before the provider answers it.
    void during_next_charge(std::function<void()> hook) {
        std::lock_guard lock(mutex_);
        during_charge_ = std::move(hook);
    }
    // Calls that reached the API (all endpoints), and charges made.
    [[nodiscard]] int calls() const { return calls_; }
    [[nodiscard]] int charges() const;
    // Requests that reached one path, e.g. "/v1/invoices" (each invoice made).
    [[nodiscard]] int requests_to(const std::string& path) const;

    // Posts `event` to the server's webhook endpoint, signed with `secret` (the right one by default).
    httplib::Result deliver(int server_port, const nlohmann::json& event, std::string secret = "") const;

    static constexpr const char* kSecretKey = "sk_test_fake_key";
    static constexpr const char* kWebhookSecret = "whsec_fake_secret";

private:
    using Handler = std::function<std::pair<int, nlohmann::json>(const httplib::Request&)>;
    void route_post(const std::string& pattern, Handler handler);
    void route_get(const std::string& pattern, Handler handler);
    std::string next_id(const std::string& prefix);
    void count(const httplib::Request& req);

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<int, std::string>> replays_;  // by idempotency key
    std::map<std::string, nlohmann::json> intents_;
    std::map<std::string, int> requests_;  // by path
    std::function<void()> during_charge_;
    int counter_ = 0;
    std::atomic<int> calls_{0};
    std::atomic<NextCharge> next_charge_{NextCharge::Succeed};
    std::atomic<bool> account_ready_{false};
};

}  // namespace kes::server::testing
