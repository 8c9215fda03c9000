#pragma once
// The workspace's connected account at the test-mode payment provider:
// onboarding through the provider's hosted page, and a refresh of whether the
// account may take payments. Demo workspaces never call the provider. The
// provider is called outside any transaction.

#include <string>

#include "db/database.h"
#include "domain.h"
#include "providers/payment_provider.h"

namespace kes::server::provider_account {

// The provider's onboarding page for the workspace's account (made on first use).
[[nodiscard]] Outcome<std::string> connect(db::Connection& db, const providers::ProviderSettings& settings,
                                           const std::string& ws, const std::string& app_url, Seconds now);

// Reads the account's state from the provider and keeps whether it is ready.
[[nodiscard]] Outcome<void> refresh(db::Connection& db, const providers::ProviderSettings& settings,
                                    const std::string& ws, Seconds now);

}  // namespace kes::server::provider_account
