/*
 * Answers payment-provider calls over real HTTP from a background thread, keeping enough state for
 * later requests to agree with earlier ones. Requests pass through a wrapper made by route_post or
 * route_get, which counts them, runs the handler and writes its JSON; the POST wrapper also checks
 * the key and replays stored replies. Charges end as the test last chose and are kept as intents,
 * which the search route reads back. Handlers, wrappers and test-side readers share one
 * non-recursive mutex, so it must not be held while calling a handler, the hook or next_id.
 */
#include "fake_stripe.h"

#include <chrono>
#include <utility>

namespace kes::server::testing {

using Json = nlohmann::json;

FakeStripe::FakeStripe() {
    route_post("/v1/customers", [this](const httplib::Request&) { return std::pair{200, Json{{"id", next_id("cus")}}}; });
    route_post("/v1/invoices", [this](const httplib::Request& req) {
        return std::pair{200, Json{{"id", next_id("in")}, {"customer", req.get_param_value("customer")}}};
    });
    route_post("/v1/invoiceitems", [this](const httplib::Request&) { return std::pair{200, Json{{"id", next_id("ii")}}}; });
    route_post(R"(/v1/invoices/([^/]+)/finalize)", [this](const httplib::Request& req) {
        const std::string id = req.matches[1];
        return std::pair{200, Json{{"id", id},
                                   {"status", "open"},
                                   {"hosted_invoice_url", base() + "/hosted/" + id},
                                   {"invoice_pdf", base() + "/pdf/" + id}}};
    });
    route_post("/v1/payment_intents", [this](const httplib::Request& req) {
        const auto amount = std::stoll(req.get_param_value("amount"));
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex_);
            // Taking the hook out and clearing it under the lock makes it run for one charge only.
            // It is called after the lock is released, because a hook that used charges() or
            // requests_to() would otherwise deadlock.
            hook = std::exchange(during_charge_, nullptr);
        }
        if (hook) hook();
        Json intent = {{"id", next_id("pi")},
                       {"amount", amount},
                       {"amount_received", 0},
                       {"metadata",
                        {{"invoice_id", req.get_param_value("metadata[invoice_id]")},
                         {"operation_id", req.get_param_value("metadata[operation_id]")}}}};
        std::pair<int, Json> reply;
        // The outcome is read after the hook has run, so a hook can still change how this very
        // charge ends. The setting is not reset afterwards: it holds for later charges until a
        // test sets another.
        switch (next_charge_.load()) {
            case NextCharge::Succeed:
            // Both cases take the money; only the answer differs. With LoseReply a charge of 10000
            // is stored as succeeded with 10000 received, while the caller sees a 500 and has to
            // find the charge through the search route.
            case NextCharge::LoseReply:
                intent["status"] = "succeeded";
                intent["amount_received"] = amount;
                reply = {next_charge_ == NextCharge::Succeed ? 200 : 500, intent};
                if (reply.first == 500) reply.second = Json{{"error", {{"type", "api_error"}}}};
                break;
            case NextCharge::Decline:
                intent["status"] = "requires_payment_method";
                reply = {402, Json{{"error", {{"code", "card_declined"}, {"decline_code", "insufficient_funds"}}}}};
                break;
            case NextCharge::NeedAuthentication:
                intent["status"] = "requires_action";
                reply = {402, Json{{"error", {{"code", "authentication_required"}}}}};
                break;
        }
        // Locked only now, since next_id above takes the same mutex. The intent is stored for
        // every outcome, so a declined charge can be found by search too, with amount_received 0.
        std::lock_guard lock(mutex_);
        intents_[intent["id"].get<std::string>()] = intent;
        return reply;
    });
    route_get("/v1/payment_intents/search", [this](const httplib::Request& req) {
        const auto query = req.get_param_value("query");
        Json data = Json::array();
        std::lock_guard lock(mutex_);
        for (const auto& [id, intent] : intents_) {
            // The query is not parsed: an intent matches when its operation id occurs anywhere in
            // the text. No match gives an empty data array with status 200, not an error.
            if (query.find(intent["metadata"]["operation_id"].get<std::string>()) != std::string::npos) {
                data.push_back(intent);
            }
        }
        return std::pair{200, Json{{"data", data}}};
    });
    route_post("/v1/checkout/sessions", [this](const httplib::Request&) {
        const auto id = next_id("cs");
        return std::pair{200, Json{{"id", id}, {"url", base() + "/checkout/" + id}}};
    });
    route_get(R"(/v1/setup_intents/([^/]+))", [](const httplib::Request& req) {
        return std::pair{200, Json{{"id", req.matches[1].str()}, {"payment_method", {{"id", "pm_card_visa"}, {"card", {{"last4", "4242"}}}}}}};
    });
    route_post("/v1/accounts", [this](const httplib::Request&) { return std::pair{200, Json{{"id", next_id("acct")}}}; });
    route_post("/v1/account_links",
               [this](const httplib::Request&) { return std::pair{200, Json{{"url", base() + "/onboarding"}}}; });
    route_get(R"(/v1/accounts/([^/]+))", [this](const httplib::Request& req) {
        // Read once, so both flags agree within a reply even if a test flips the switch meanwhile.
        const bool ready = account_ready_;
        return std::pair{200, Json{{"id", req.matches[1].str()}, {"charges_enabled", ready}, {"details_submitted", ready}}};
    });
    // Binding before the thread starts means port_ is set, and base() usable, as soon as the
    // constructor returns. The routes are registered first, so no request can arrive before its
    // handler exists. Listening blocks, hence the thread.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
}

FakeStripe::~FakeStripe() {
    // Stopping makes the listen call return, so the join can finish. The join must come before the
    // members are destroyed: handlers use them through this, and destroying a joinable thread ends
    // the program.
    server_.stop();
    thread_.join();
}

providers::ProviderSettings FakeStripe::settings() const { return {base(), kSecretKey, kWebhookSecret}; }

int FakeStripe::requests_to(const std::string& path) const {
    std::lock_guard lock(mutex_);
    // Uses find because a path never requested should give 0 without adding an entry.
    const auto found = requests_.find(path);
    return found == requests_.end() ? 0 : found->second;
}

// Runs before the key check and the replay lookup, so refused and replayed requests count as well.
// To count only work actually done, use charges().
void FakeStripe::count(const httplib::Request& req) {
    ++calls_;
    std::lock_guard lock(mutex_);
    ++requests_[req.path];
}

int FakeStripe::charges() const {
    std::lock_guard lock(mutex_);
    // A replayed idempotency key adds nothing here, because its handler does not run again.
    return static_cast<int>(intents_.size());
}

// One counter serves all prefixes, so ids run like cus_fake1, in_fake2, ii_fake3. Takes the mutex
// itself; callers must not hold it.
std::string FakeStripe::next_id(const std::string& prefix) {
    std::lock_guard lock(mutex_);
    return prefix + "_fake" + std::to_string(++counter_);
}

void FakeStripe::route_post(const std::string& pattern, Handler handler) {
    // The handler is captured by value because the route outlives this call.
    server_.Post(pattern, [this, handler](const httplib::Request& req, httplib::Response& res) {
        count(req);
        if (req.get_header_value("Authorization") != std::string("Bearer ") + kSecretKey) {
            res.status = 401;
            res.set_content(R"({"error":{"code":"invalid_api_key"}})", "application/json");
            return;
        }
        // The same key answers with the first reply, as the real API does.
        const auto key = req.get_header_value("Idempotency-Key");
        {
            std::lock_guard lock(mutex_);
            // A replay returns before the handler, so it makes no new id or intent and leaves a
            // waiting hook in place. Requests without a key are handled afresh each time.
            if (const auto seen = replays_.find(key); !key.empty() && seen != replays_.end()) {
                res.status = seen->second.first;
                res.set_content(seen->second.second, "application/json");
                return;
            }
        }
        const auto [status, body] = handler(req);
        res.status = status;
        res.set_content(body.dump(), "application/json");
        std::lock_guard lock(mutex_);
        // Failures are stored like successes: after a LoseReply charge, a retry with the same key
        // gets the same 500 again. The lock is taken only after the handler has returned, as
        // handlers lock it themselves.
        if (!key.empty()) replays_[key] = {status, body.dump()};
    });
}

void FakeStripe::route_get(const std::string& pattern, Handler handler) {
    server_.Get(pattern, [this, handler](const httplib::Request& req, httplib::Response& res) {
        count(req);
        const auto [status, body] = handler(req);
        res.status = status;
        res.set_content(body.dump(), "application/json");
    });
}

httplib::Result FakeStripe::deliver(int server_port, const Json& event, std::string secret) const {
    if (secret.empty()) secret = kWebhookSecret;
    // Serialised once, because the signature covers the exact bytes: the string signed must be the
    // string posted.
    const auto payload = event.dump();
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count();
    httplib::Client client("127.0.0.1", server_port);
    return client.Post("/api/stripe/webhook", {{"Stripe-Signature", providers::sign_payload(payload, secret, now)}},
                       payload, "application/json");
}

}  // namespace kes::server::testing
