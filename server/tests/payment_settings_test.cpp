// The test-mode provider's settings: test keys only, and HTTPS off loopback.

#include <gtest/gtest.h>

#include "app/payment_settings.h"

namespace kes::server {
namespace {

// Apart from the two accepted rows, each row breaks a single field of an otherwise accepted set,
// so a refusal can only come from that field. The lookalike row matters because
// 127.0.0.1.example.com begins with the loopback address yet is an ordinary host name: a prefix
// match would let plain HTTP through to it.
TEST(PaymentSettings, AcceptOnlyTestKeysAndASafeAddress) {
    struct Case {
        const char* name;
        providers::ProviderSettings settings;
        bool accepted;
    };
    const Case cases[] = {
        {"sandbox", {"https://api.stripe.com", "sk_test_1", "whsec_1"}, true},
        {"fake on loopback", {"http://127.0.0.1:4010", "sk_test_1", "whsec_1"}, true},
        {"live key", {"https://api.stripe.com", "sk_live_1", "whsec_1"}, false},
        {"plain http elsewhere", {"http://api.stripe.com", "sk_test_1", "whsec_1"}, false},
        {"loopback lookalike", {"http://127.0.0.1.example.com", "sk_test_1", "whsec_1"}, false},
        {"no webhook secret", {"https://api.stripe.com", "sk_test_1", ""}, false},
        {"no address", {"", "sk_test_1", "whsec_1"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(check_payment_settings(c.settings).has_value(), c.accepted) << c.name;
}

}  // namespace
}  // namespace kes::server
