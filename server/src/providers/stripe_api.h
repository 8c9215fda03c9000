#pragma once
// A small client of the provider's HTTP API: form-encoded POSTs with an
// idempotency key, and GETs, authenticated with the secret key from the
// settings. Thread-compatible: one instance per call site.

#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "providers/payment_provider.h"

namespace kes::server::providers {

struct ApiReply {
    bool reached = false;  // false: no reply at all (the outcome is unknown)
    int status = 0;
    nlohmann::json body;
    [[nodiscard]] bool ok() const { return reached && status >= 200 && status < 300; }
    // The provider's error code of a refused request ("card_declined"), else empty.
    [[nodiscard]] std::string error_code() const;
};

using FormFields = std::vector<std::pair<std::string, std::string>>;

class StripeApi {
public:
    explicit StripeApi(const ProviderSettings& settings) : settings_(settings) {}
    [[nodiscard]] ApiReply post(const std::string& path, const FormFields& fields,
                                const std::string& idempotency_key) const;
    [[nodiscard]] ApiReply get(const std::string& path) const;

private:
    const ProviderSettings& settings_;
};

// "a b&c" -> "a+b%26c": a value of an application/x-www-form-urlencoded body.
[[nodiscard]] std::string form_encode(const FormFields& fields);

}  // namespace kes::server::providers
