#pragma once
// A URL's components while it is being parsed, before serialisation.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kes::url_detail {

struct UrlRecord {
    std::string scheme;
    std::string username;
    std::string password;
    std::optional<std::string> host;  // serialised; "" is the empty host
    std::optional<std::uint16_t> port;  // null when absent or the scheme's default
    std::string path;                   // "/seg/seg" (one '/' per segment), or the opaque path
    bool opaque_path = false;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
    bool special = false;
};

// The default port of a special scheme, or -1 (file and non-special schemes).
[[nodiscard]] int default_port(std::string_view scheme) noexcept;
[[nodiscard]] bool is_special_scheme(std::string_view scheme) noexcept;

}  // namespace kes::url_detail
