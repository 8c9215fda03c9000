#pragma once
// The stored kinds of a sign-in credential.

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

}  // namespace kes::server
