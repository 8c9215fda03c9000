// The provider's webhook signature over "<time>.<payload>".

#include <gtest/gtest.h>

#include "providers/webhook_signature.h"

namespace kes::server::providers {
namespace {

// Signs one payload at a fixed time, then passes altered headers, payloads and secrets to
// valid_signature with that same time, so no result depends on the clock.
TEST(WebhookSignature, OnlyAFreshSignatureOfTheExactPayloadWithTheSecretPasses) {
    const std::string payload = R"({"id":"evt_1","type":"invoice.paid"})";
    const std::string secret = "whsec_test";
    const Seconds now = 1'800'000'000;
    const auto good = sign_payload(payload, secret, now);
    // Keeps the text from "v1=" to the end, so a case can put it behind another time or a second
    // v1 value, or send it without a time.
    const auto signature = good.substr(good.find("v1="));
    struct Case {
        const char* name;
        std::string header;
        std::string payload;
        bool valid;
    };
    const Case cases[] = {
        {"as signed", good, payload, true},
        {"among other signatures", "t=1800000000,v1=00ff," + signature, payload, true},
        {"another payload", good, payload + " ", false},
        {"another secret", sign_payload(payload, "whsec_other", now), payload, false},
        {"too old", sign_payload(payload, secret, now - kSignatureTolerance - 1), payload, false},
        {"from the future", sign_payload(payload, secret, now + kSignatureTolerance + 1), payload, false},
        {"no time", signature, payload, false},
        {"no signature", "t=1800000000", payload, false},
        {"empty", "", payload, false},
        {"time not a number", "t=18e8," + signature, payload, false},
    };
    for (const auto& c : cases) EXPECT_EQ(valid_signature(c.header, c.payload, secret, now), c.valid) << c.name;
    // The header and payload are the ones that pass in the first case, so the empty secret alone
    // causes the refusal.
    EXPECT_FALSE(valid_signature(good, payload, "", now)) << "no secret configured";
}

}  // namespace
}  // namespace kes::server::providers
