#pragma once
// The settings file of the test-mode payment provider (`--payment-settings`):
// a JSON object with "apiBase", "secretKey" and "webhookSecret". Only test
// keys are accepted, and the API address must use HTTPS unless it is on the
// loopback host (a fake provider in tests).

#include <filesystem>

#include "kes/result.h"
#include "providers/payment_provider.h"

namespace kes::server {

[[nodiscard]] kes::Result<providers::ProviderSettings> read_payment_settings(const std::filesystem::path& file);

// The same checks on settings already read.
[[nodiscard]] kes::Result<providers::ProviderSettings> check_payment_settings(providers::ProviderSettings settings);

}  // namespace kes::server
