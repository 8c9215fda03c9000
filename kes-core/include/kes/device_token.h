#pragma once
// Device tokens: the credential with which this device acts for a signed-in
// workspace. The workspace server issues them with the same prefix.

#include <cstddef>
#include <string_view>

namespace kes {

// Every device token begins with these three bytes (two letters and "_").
inline constexpr std::string_view device_token_prefix = "ks_";
inline constexpr std::size_t device_token_max_bytes = 200;

// True when a pasted `token` has the form of a device token: the prefix, at
// most 200 bytes, nothing trimmed. Says nothing about whether it is valid.
[[nodiscard]] bool has_device_token_form(std::string_view token) noexcept;

}  // namespace kes
