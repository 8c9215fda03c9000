#pragma once
// The payment provider behind an invoice: issues it, charges a saved card and
// answers what became of an earlier attempt. One implementation per `provider`
// value ("demo", "stripe_test"). Calls may go over the network, so callers
// never hold a database transaction across them. Every call names the payment
// operation it belongs to, which the provider uses as its idempotency key, so a
// repeated call never acts twice.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "domain/invoices.h"
#include "domain/payments.h"

namespace kes::server::providers {

// How a call ended. Declined is definitive (a new approval is needed); Unknown
// means the provider may or may not have acted, so it must be reconciled.
enum class CallEnd { Done, Declined, AuthenticationRequired, Unknown };

struct IssueResult {
    CallEnd end = CallEnd::Done;
    std::string error_code;  // when not Done
    std::optional<std::string> url;  // the provider's hosted invoice page
    std::optional<std::string> pdf;
    std::optional<std::string> reference;
};

struct ChargeResult {
    CallEnd end = CallEnd::Done;
    std::string error_code;
    std::optional<std::string> reference;  // the provider's payment id
    std::int64_t amount = 0;  // collected when Done
    std::int64_t fee = 0;
};

struct SetupResult {
    std::optional<std::string> url;  // where the client saves a card; none when saved at once
    std::optional<PaymentProfile> saved;  // the card saved at once (demo)
    std::string error_code;  // when neither
};

class PaymentProvider {
public:
    virtual ~PaymentProvider() = default;
    [[nodiscard]] virtual IssueResult issue(const Invoice& invoice, const std::string& operation_id) = 0;
    [[nodiscard]] virtual ChargeResult charge(const Invoice& invoice, const PaymentProfile& profile,
                                              std::int64_t amount, const std::string& operation_id) = 0;
    // What became of an attempt that ended Unknown.
    [[nodiscard]] virtual ChargeResult look_up(const PaymentOperation& operation) = 0;
    // A saved card with consent for future charges, for the invoice's client.
    [[nodiscard]] virtual SetupResult set_up_card(const Invoice& invoice, const std::string& return_url) = 0;
};

// Where the test-mode provider lives and its keys; from the server's settings, never from code.
struct ProviderSettings {
    std::string api_base;  // e.g. the provider's API address, or a fake on loopback in tests
    std::string secret_key;
    std::string webhook_secret;
    [[nodiscard]] bool configured() const { return !api_base.empty() && !secret_key.empty(); }
};

// The provider for an invoice's `provider` value.
using ProviderFactory = std::function<std::unique_ptr<PaymentProvider>(Provider provider)>;

[[nodiscard]] ProviderFactory standard_providers(ProviderSettings settings);

}  // namespace kes::server::providers
