#pragma once
// What every page of the built-in user interface gets, whatever the platform:
// its origin, its content-security policy, the script that runs before any page
// script (the desktop marker and the command channel), and how a request path
// maps to a file of the UI build output. Pure: no I/O.
//
// Page-side contract:
//   window.__KESTRUM_DESKTOP__         true, read-only, present before page scripts run
//   window.__KESTRUM_NATIVE__.invoke(command, args)
//                                      a Promise of the command's JSON result; it
//                                      rejects with the command's error message (a string)

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kes::desktop {

// The built-in pages are served as kestrum://app/…
inline constexpr std::string_view app_scheme = "kestrum";
inline constexpr std::string_view app_origin = "kestrum://app";
// The UI dev server used by development runs.
inline constexpr std::string_view dev_server_origin = "http://localhost:1420";

// Name of the script message handler the bridge posts to.
inline constexpr std::string_view bridge_handler_name = "kestrum";

[[nodiscard]] std::string_view content_security_policy() noexcept;
[[nodiscard]] std::string_view bridge_script() noexcept;

// The file under `root` that answers `path` (the request URL's path), or empty
// when the path would leave `root`. Paths without a file extension are routes of
// the single-page application and are answered with "index.html".
[[nodiscard]] std::optional<std::filesystem::path> asset_for_path(const std::filesystem::path& root,
                                                                   std::string_view path);

[[nodiscard]] std::string_view content_type_for(const std::filesystem::path& file) noexcept;

// True when `url` belongs to one of the application's own pages (`origin` is the
// origin the windows load: the app origin or the dev server's).
[[nodiscard]] bool is_app_url(std::string_view url, std::string_view origin) noexcept;

}  // namespace kes::desktop
