/*
 * Decides which URLs, paths and methods a Client may use. check_api_url judges the configured base
 * once, when the client is created. For each request the path text is checked first, then resolved
 * against that base, and the parsed result is checked again.
 */
#include "kes/api_rules.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace kes {
namespace {

// A parsed URL writes IPv4 hosts as four decimal numbers, so checking the
// first one is enough once the shape is confirmed.
bool is_loopback_ipv4(std::string_view host) noexcept {
    int parts = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        std::size_t end = host.find('.', start);
        if (end == std::string_view::npos) end = host.size();
        std::string_view part = host.substr(start, end - start);
        if (part.empty() || part.size() > 3) return false;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        if (parts == 0 && part != "127") return false;
        ++parts;
        start = end + 1;
    }
    return parts == 4;
}

}  // namespace

bool is_loopback_host(std::string_view hostname) noexcept {
    return hostname == "localhost" || hostname == "[::1]" || is_loopback_ipv4(hostname);
}

Result<void> check_api_url(const Url& url, bool allow_loopback_http) {
    const bool https = url.scheme() == "https";
    const bool loopback_http = allow_loopback_http && url.scheme() == "http" && is_loopback_host(url.hostname());
    if (!https && !loopback_http)
        return fail("Cloud connections require HTTPS. HTTP is only allowed on loopback in debug builds.");
    if (!url.username().empty() || !url.password().empty())
        return fail("Credentials are not allowed in API URLs.");
    return {};
}

// Works on the raw text, query included. "%2" covers the escaped dot and slash ("%2e", "%2F"), but
// also refuses others such as "%20".
bool is_allowed_api_path(std::string_view path) noexcept {
    const bool has_control = std::ranges::any_of(path, [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    });
    return path.size() >= 5 && path.starts_with("/api/") && !path.contains("..") && !path.contains('\\') &&
           !path.contains("%2") && !has_control;
}

// Expects a path that passed is_allowed_api_path: its single leading slash keeps the base's
// scheme, host and port, while the base's own path is replaced.
Result<Url> resolve_api_path(const Url& api_url, std::string_view path) {
    auto url = Url::parse(path, &api_url);
    if (!url) return fail("Invalid API path");
    if (!url->pathname().starts_with("/api/")) return fail("Invalid API path.");
    return *std::move(url);
}

bool is_allowed_method(std::string_view method) noexcept {
    static constexpr std::array<std::string_view, 5> allowed = {"GET", "POST", "PUT", "PATCH", "DELETE"};
    for (auto m : allowed)
        if (method == m) return true;
    return false;
}

}  // namespace kes
