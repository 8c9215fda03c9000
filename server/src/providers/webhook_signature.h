#pragma once
// The provider's webhook signature: the header "t=<unix time>,v1=<hex>[,v1=…]"
// where each v1 is the HMAC-SHA256 of "<t>.<payload>" under the endpoint's
// signing secret. Pure; thread-safe.

#include <string>
#include <string_view>

#include "util/time.h"

namespace kes::server::providers {

// How far the signed time may lie from now, either way.
inline constexpr Seconds kSignatureTolerance = 300;

// True when one v1 signature matches and the signed time is within the tolerance of `now`.
[[nodiscard]] bool valid_signature(std::string_view header, std::string_view payload, std::string_view secret,
                                   Seconds now);

// The header a sender with `secret` makes at `at` (the fake provider of the tests uses it).
[[nodiscard]] std::string sign_payload(std::string_view payload, std::string_view secret, Seconds at);

}  // namespace kes::server::providers
