/*
 * Loads the payment provider's settings from JSON and passes them through the same checks that
 * callers with ready-made settings use. Reading is lenient about fields, and the checks then
 * refuse what is missing. Failures come back as messages and do not repeat the keys.
 */
#include "app/payment_settings.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>


namespace kes::server {
namespace {

std::string host_of(const std::string& url) {
    const auto start = url.find("://");
    if (start == std::string::npos) return {};
    auto host = url.substr(start + 3);
    host = host.substr(0, host.find('/'));
    if (host.starts_with("[")) return host.substr(0, host.find(']') + 1);
    return host.substr(0, host.find(':'));
}

// The loopback host by name or address; "127.0.0.1.example.com" is not.
bool is_loopback(const std::string& host) {
    if (host == "localhost" || host == "[::1]") return true;
    if (!host.starts_with("127.")) return false;
    return host.find_first_not_of("0123456789.") == std::string::npos;
}

}  // namespace

kes::Result<providers::ProviderSettings> check_payment_settings(providers::ProviderSettings s) {
    while (s.api_base.ends_with('/')) s.api_base.pop_back();
    const bool https = s.api_base.starts_with("https://");
    const bool loopback = s.api_base.starts_with("http://") && is_loopback(host_of(s.api_base));
    if (!https && !loopback) return kes::fail("The payment API address must use https:// (or http:// on loopback).");
    if (!s.secret_key.starts_with("sk_test_")) {
        return kes::fail("Only a test-mode secret key (sk_test_…) is accepted: live payments are disabled.");
    }
    if (s.webhook_secret.empty()) return kes::fail("The payment settings need the webhook signing secret.");
    return s;
}

kes::Result<providers::ProviderSettings> read_payment_settings(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) return kes::fail("The payment settings file could not be read.");
    std::stringstream text;
    text << in.rdbuf();
    // With exceptions off, malformed text yields a discarded value, which is not an object and so
    // gets the same message.
    const auto json = nlohmann::json::parse(text.str(), nullptr, false);
    if (!json.is_object()) return kes::fail("The payment settings file must hold a JSON object.");
    providers::ProviderSettings s;
    // A missing key and a value that is not a string both become empty text, which
    // check_payment_settings refuses for each of the three fields.
    const auto text_of = [&json](const char* key) {
        const auto found = json.find(key);
        return found != json.end() && found->is_string() ? found->get<std::string>() : std::string();
    };
    s.api_base = text_of("apiBase");
    s.secret_key = text_of("secretKey");
    s.webhook_secret = text_of("webhookSecret");
    return check_payment_settings(std::move(s));
}

}  // namespace kes::server
