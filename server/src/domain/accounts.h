#pragma once
// The stored kinds of a sign-in credential, and of the sign-in attempts that
// are capped per caller.

#include <array>

#include "util/vocabulary.h"

namespace kes::server {

// A browser session is only ever read from its cookie, a device token only
// from a bearer header.
enum class CredentialKind { Browser, Device };
inline constexpr std::array kCredentialKindWords{
    Word{CredentialKind::Browser, "browser"},
    Word{CredentialKind::Device, "device"},
};
constexpr const auto& words_of(CredentialKind) { return kCredentialKindWords; }

// What a device token was made for; it decides the token's scopes.
enum class DeviceKind { Desktop, Cli };
inline constexpr std::array kDeviceKindWords{
    Word{DeviceKind::Desktop, "desktop"},
    Word{DeviceKind::Cli, "cli"},
};
constexpr const auto& words_of(DeviceKind) { return kDeviceKindWords; }

// What a capped attempt is counted against: a sign-in link per e-mail address
// and per client address, a demo workspace per client address.
enum class LimitedAttempt { LinkForEmail, LinkFromAddress, DemoFromAddress };
inline constexpr std::array kLimitedAttemptWords{
    Word{LimitedAttempt::LinkForEmail, "link_for_email"},
    Word{LimitedAttempt::LinkFromAddress, "link_from_address"},
    Word{LimitedAttempt::DemoFromAddress, "demo_from_address"},
};
constexpr const auto& words_of(LimitedAttempt) { return kLimitedAttemptWords; }

}  // namespace kes::server
