/*
 * Maps a provider name to a new payment provider: "stripe_test" gets a copy of the captured
 * settings, and every other name, even an empty one, gets the demo provider.
 */
#include "providers/demo_provider.h"
#include "providers/payment_provider.h"
#include "providers/stripe_test_provider.h"

namespace kes::server::providers {

ProviderFactory standard_providers(ProviderSettings settings) {
    return [settings = std::move(settings)](const std::string& provider) -> std::unique_ptr<PaymentProvider> {
        if (provider == "stripe_test") return std::make_unique<StripeTestProvider>(settings);
        return std::make_unique<DemoProvider>();
    };
}

}  // namespace kes::server::providers
