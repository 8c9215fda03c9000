/*
 * Checks and makes signature headers that bind a payload to a time. valid_signature collects the
 * time and every v1 value, refuses a time that is malformed or too far from now, and only then
 * computes the digest to compare. sign_payload signs the same joined text, so the two must change
 * together.
 */
#include "providers/webhook_signature.h"

#include <charconv>
#include <string>
#include <vector>

#include "util/crypto.h"

namespace kes::server::providers {

bool valid_signature(std::string_view header, std::string_view payload, std::string_view secret, Seconds now) {
    if (secret.empty()) return false;
    std::string_view timestamp;
    std::vector<std::string_view> signatures;
    while (!header.empty()) {
        const auto comma = header.find(',');
        const auto part = header.substr(0, comma);
        header = comma == std::string_view::npos ? std::string_view() : header.substr(comma + 1);
        if (part.starts_with("t=")) timestamp = part.substr(2);
        if (part.starts_with("v1=")) signatures.push_back(part.substr(3));
    }
    Seconds at = 0;
    const auto [end, ec] = std::from_chars(timestamp.data(), timestamp.data() + timestamp.size(), at);
    // from_chars stops at the first character that is not part of the number, so "12x" parses as
    // 12 and is caught by the end check.
    if (timestamp.empty() || ec != std::errc{} || end != timestamp.data() + timestamp.size()) return false;
    if (at < now - kSignatureTolerance || at > now + kSignatureTolerance) return false;
    const auto expected = hmac_sha256_hex(secret, std::string(timestamp) + "." + std::string(payload));
    bool matched = false;
    // The comparison stands left of the || so that it runs for every signature, even after a
    // match.
    for (const auto signature : signatures) matched = constant_time_equal(signature, expected) || matched;
    return matched;
}

std::string sign_payload(std::string_view payload, std::string_view secret, Seconds at) {
    const auto t = std::to_string(at);
    return "t=" + t + ",v1=" + hmac_sha256_hex(secret, t + "." + std::string(payload));
}

}  // namespace kes::server::providers
