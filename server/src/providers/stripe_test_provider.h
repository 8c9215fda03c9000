#pragma once
// The payment provider's test mode for sandbox workspaces. Its API address and
// keys come from the server's settings; without them every call is declined
// with "provider_not_configured" and nothing is sent anywhere.

#include "providers/payment_provider.h"

namespace kes::server::providers {

class StripeTestProvider final : public PaymentProvider {
public:
    explicit StripeTestProvider(ProviderSettings settings) : settings_(std::move(settings)) {}
    IssueResult issue(const Invoice& invoice, const std::string& operation_id) override;
    ChargeResult charge(const Invoice& invoice, const PaymentProfile& profile, std::int64_t amount,
                        const std::string& operation_id) override;
    ChargeResult look_up(const PaymentOperation& operation) override;
    SetupResult set_up_card(const Invoice& invoice, const std::string& return_url) override;

private:
    ProviderSettings settings_;
};

}  // namespace kes::server::providers
