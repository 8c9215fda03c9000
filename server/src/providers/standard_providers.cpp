/*
 * Maps an invoice's provider value to a newly made provider; any value but StripeTest gets the
 * demo one.
 */
#include "providers/demo_provider.h"
#include "providers/payment_provider.h"
#include "providers/stripe_test_provider.h"

namespace kes::server::providers {

ProviderFactory standard_providers(ProviderSettings settings) {
    // Owns its settings, so the factory can outlive the caller's copy.
    return [settings = std::move(settings)](Provider provider) -> std::unique_ptr<PaymentProvider> {
        if (provider == Provider::StripeTest) return std::make_unique<StripeTestProvider>(settings);
        return std::make_unique<DemoProvider>();
    };
}

}  // namespace kes::server::providers
