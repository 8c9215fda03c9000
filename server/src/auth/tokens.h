#pragma once
// Secret tokens: device tokens, browser session cookies and sign-in links.
// Only their SHA-256 hashes are stored.

#include <string>
#include <string_view>

namespace kes::server {

// Shared with the desktop's connection code, which recognises pasted tokens by it.
inline constexpr std::string_view kTokenPrefix = "ks";
inline constexpr std::size_t kTokenRandomBytes = 32;

// kTokenPrefix, "_", then 32 random bytes as unpadded base64url.
[[nodiscard]] std::string new_token();

// The stored form of a token.
[[nodiscard]] std::string hash_token(std::string_view token);

}  // namespace kes::server
