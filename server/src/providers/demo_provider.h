#pragma once
// The provider of demonstration workspaces: every call succeeds at once and
// nothing leaves the server.

#include "providers/payment_provider.h"

namespace kes::server::providers {

class DemoProvider final : public PaymentProvider {
public:
    IssueResult issue(const Invoice& invoice, const std::string& operation_id) override;
    ChargeResult charge(const Invoice& invoice, const PaymentProfile& profile, std::int64_t amount,
                        const std::string& operation_id) override;
    ChargeResult look_up(const PaymentOperation& operation) override;
    SetupResult set_up_card(const Invoice& invoice, const std::string& return_url) override;
};

// The card a demo client "saves": the test card's last four digits.
inline constexpr const char* kDemoCardSuffix = "4242";

}  // namespace kes::server::providers
