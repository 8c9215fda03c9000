#pragma once
// Which outside destinations `open_url` may hand to the default browser: the
// application's own origin, and the payment provider's hosted pages over https.
// Pure: no I/O, no state.

#include <optional>
#include <span>
#include <string_view>

#include "kes/result.h"

namespace kes::desktop {

// The app URL used when KESTRUM_APP_URL is unset or not valid Unicode.
inline constexpr std::string_view default_app_url = "http://localhost:1420";

// The payment provider's hosts whose pages may be opened.
[[nodiscard]] std::span<const std::string_view> trusted_hosts() noexcept;

// Success when `url` may be opened, given the configured app URL (empty when
// unset); otherwise the refusal's message.
[[nodiscard]] Result<void> check_external_url(std::string_view url, std::optional<std::string_view> app_url);

}  // namespace kes::desktop
