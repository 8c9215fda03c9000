/*
 * Builds a token as a fixed prefix plus encoded random bytes; hash_token covers the whole string,
 * prefix included.
 */
#include "auth/tokens.h"

#include "util/crypto.h"

namespace kes::server {

std::string new_token() {
    return std::string(kes::device_token_prefix) + base64url(random_bytes(kTokenRandomBytes));
}

std::string hash_token(std::string_view token) { return sha256_hex(token); }

}  // namespace kes::server
