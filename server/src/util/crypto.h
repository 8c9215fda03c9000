#pragma once
// Randomness and hashing for secrets and identifiers, backed by OpenSSL.
// Thread-safe. Failures of the system's random source abort: there is no safe
// fallback for a secret.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kes::server {

// `count` bytes from the operating system's cryptographic random source.
[[nodiscard]] std::string random_bytes(std::size_t count);

// Unpadded base64url (RFC 4648 section 5) of `bytes`.
[[nodiscard]] std::string base64url(std::string_view bytes);

// Lower-case hexadecimal SHA-256 of `data`.
[[nodiscard]] std::string sha256_hex(std::string_view data);

// Lower-case hexadecimal HMAC-SHA256 of `data` under `key`.
[[nodiscard]] std::string hmac_sha256_hex(std::string_view key, std::string_view data);

// A random version-4 UUID in canonical lower-case form.
[[nodiscard]] std::string new_uuid();
// `count` of them from one draw of the random source, which costs far less
// than a draw each when a request makes thousands of rows.
[[nodiscard]] std::vector<std::string> new_uuids(std::size_t count);

// True for a UUID in canonical form (any version; either case of hex digits).
[[nodiscard]] bool is_uuid(std::string_view text);

// Compares two strings in time independent of where they first differ.
[[nodiscard]] bool constant_time_equal(std::string_view a, std::string_view b);

}  // namespace kes::server
