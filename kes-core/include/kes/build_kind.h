#pragma once
// Which kind of build this is. The development kind (CMake option
// KES_DEV_BUILD) relaxes rules meant for real deployments, such as letting the
// client speak plain http to a workspace server on this machine.

namespace kes {

// The release every program reports with --version.
inline constexpr const char* version = KES_VERSION;

#ifdef KES_DEV_BUILD
inline constexpr bool dev_build = true;
#else
inline constexpr bool dev_build = false;
#endif

}  // namespace kes
