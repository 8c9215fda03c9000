/*
 * Turns a request path into a file below the UI root, a file name into its MIME type and a URL
 * into a yes or no on page ownership, and holds the content policy and bridge script as constant
 * text. asset_for_path works on the text alone, so the path it returns may name a file that does
 * not exist. Nothing here shares state, and every returned view points at a string literal, so
 * callers may keep it.
 */
#include "web_content.h"

#include <array>
#include <utility>

namespace kes::desktop {

std::string_view content_security_policy() noexcept {
    return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data:; font-src 'self' data:; "
           "object-src 'none'; base-uri 'self'; frame-src 'none'";
}

// Success is decided by the reply having its own "ok" key, not by the value being truthy, so
// {"ok": null} resolves to null. Undefined args become {}, while an explicit null is sent as null.
std::string_view bridge_script() noexcept {
    // Replies arrive as {"ok": value} or {"error": message} so the page always
    // sees a plain string on failure, whatever the engine does with errors.
    return R"JS((() => {
  const channel = window.webkit.messageHandlers.kestrum;
  const invoke = (command, args) =>
    channel.postMessage(JSON.stringify({ command: String(command), args: args === undefined ? {} : args }))
      .then((reply) => {
        if (reply && Object.prototype.hasOwnProperty.call(reply, "ok")) return reply.ok;
        throw reply && typeof reply.error === "string" ? reply.error : "Native bridge failed";
      }, () => { throw "Native bridge failed"; });
  Object.defineProperty(window, "__KESTRUM_DESKTOP__", { value: true, writable: false, configurable: false });
  Object.defineProperty(window, "__KESTRUM_NATIVE__", {
    value: Object.freeze({ invoke }), writable: false, configurable: false });
})();)JS";
}

std::optional<std::filesystem::path> asset_for_path(const std::filesystem::path& root, std::string_view path) {
    // Query and fragment never reach here for a scheme request, but be strict anyway.
    if (auto cut = path.find_first_of("?#"); cut != std::string_view::npos) {
        path = path.substr(0, cut);
    }
    std::filesystem::path relative;
    std::string_view rest = path;
    std::string_view last;
    while (!rest.empty()) {
        auto slash = rest.find('/');
        auto segment = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (segment.empty() || segment == ".") continue;
        // Segments are compared as they arrive, without percent-decoding, so "%2e%2e" is refused
        // by its '%'. A ".." is refused even where it would stay inside root, as in "/a/../b.js".
        if (segment == ".." || segment.find('\\') != std::string_view::npos || segment.find('%') != std::string_view::npos ||
            segment.find('\0') != std::string_view::npos) {
            return std::nullopt;
        }
        relative /= std::string(segment);
        last = segment;
    }
    // Only the last segment decides: "/v1.2/settings" has no dot in "settings" and gets
    // index.html, while "/assets/app.js" maps to root/assets/app.js.
    if (last.empty() || last.find('.') == std::string_view::npos) {
        return root / "index.html";
    }
    return root / relative;
}

std::string_view content_type_for(const std::filesystem::path& file) noexcept {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> types{{
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".jpg", "image/jpeg"},
        {".ico", "image/x-icon"},
        {".woff2", "font/woff2"},
        {".woff", "font/woff"},
        {".webmanifest", "application/manifest+json"},
    }};
    // Only the last extension counts, and case matters: "app.js.map" yields ".map" and falls
    // through to the generic type.
    auto extension = file.extension().string();
    for (const auto& [suffix, type] : types) {
        if (extension == suffix) return type;
    }
    return "application/octet-stream";
}

bool is_app_url(std::string_view url, std::string_view origin) noexcept {
    if (!url.starts_with(origin)) return false;
    auto rest = url.substr(origin.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

}  // namespace kes::desktop
