#pragma once
// Who collects an invoice's money: the demo's simulated provider, the payment
// provider's test mode, or (for a payment only) the owner recording money
// received elsewhere.

#include <array>

#include "util/vocabulary.h"

namespace kes::server {

enum class Provider { Demo, StripeTest, External };
inline constexpr std::array kProviderWords{
    Word{Provider::Demo, "demo"},
    Word{Provider::StripeTest, "stripe_test"},
    Word{Provider::External, "external"},
};
constexpr const auto& words_of(Provider) { return kProviderWords; }

}  // namespace kes::server
