#pragma once
// Secret tokens: device tokens, browser session cookies and sign-in links.
// Only their SHA-256 hashes are stored.

#include <string>
#include <string_view>

#include "kes/device_token.h"

namespace kes::server {

// The prefix is the one the desktop's connection code recognises pasted tokens by.
inline constexpr std::size_t kTokenRandomBytes = 32;

// kes::device_token_prefix ("ks_"), then 32 random bytes as unpadded base64url.
[[nodiscard]] std::string new_token();

// The stored form of a token.
[[nodiscard]] std::string hash_token(std::string_view token);

}  // namespace kes::server
