#pragma once
// URLs as the WHATWG URL Standard parses and serialises them: special schemes
// (http, https, ws, wss, ftp, file) and others, hosts (domains through UTS #46,
// IPv4 in its number forms, IPv6, opaque hosts), ports, paths and opaque paths.
// Accessors return the same strings as the URL API of a browser.
// Values are immutable after parsing; copies are independent and thread-safe.
// Parsing never throws for bad input (only std::bad_alloc can escape).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kes {

class Url {
public:
    static constexpr std::size_t max_input_size = std::size_t{1} << 28;  // 256 MiB

    // Parses `input` (optionally against `base`). Returns nothing when the
    // standard's basic URL parser fails. Input that is not valid UTF-8 is read
    // as a browser would decode it (malformed bytes become U+FFFD). Inputs
    // longer than `max_input_size` bytes are refused.
    [[nodiscard]] static std::optional<Url> parse(std::string_view input, const Url* base = nullptr);
    // Parses `base` first; fails when either does.
    [[nodiscard]] static std::optional<Url> parse(std::string_view input, std::string_view base);

    // The serialisation ("https://user@example.com:8080/a?b#c").
    [[nodiscard]] const std::string& href() const noexcept { return href_; }

    [[nodiscard]] std::string_view scheme() const noexcept;     // "https"
    [[nodiscard]] std::string_view protocol() const noexcept;   // "https:"
    [[nodiscard]] std::string_view username() const noexcept;
    [[nodiscard]] std::string_view password() const noexcept;
    [[nodiscard]] std::string_view host() const noexcept;       // hostname plus ":port" when a port is set
    [[nodiscard]] std::string_view hostname() const noexcept;   // "" when the URL has no host; IPv6 in brackets
    [[nodiscard]] std::string_view port() const noexcept;       // "" when absent or the scheme's default
    [[nodiscard]] std::string_view pathname() const noexcept;
    [[nodiscard]] std::string_view search() const noexcept;     // "?…", or "" when the query is absent or empty
    [[nodiscard]] std::string_view hash() const noexcept;       // "#…", or "" when the fragment is absent or empty

    [[nodiscard]] bool is_special() const noexcept;
    [[nodiscard]] bool has_host() const noexcept;               // host is non-null (it may be the empty host)
    [[nodiscard]] bool has_opaque_path() const noexcept;
    [[nodiscard]] std::optional<std::uint16_t> port_number() const noexcept;  // explicit non-default port
    [[nodiscard]] bool has_query() const noexcept;
    [[nodiscard]] bool has_fragment() const noexcept;

    // The query and fragment without their "?" / "#" ("" when absent).
    [[nodiscard]] std::string_view query() const noexcept;
    [[nodiscard]] std::string_view fragment() const noexcept;

    // The origin's serialisation: "https://example.com:8080", or "null" when opaque.
    [[nodiscard]] std::string origin() const;
    // True when the origin is a (scheme, host, port) tuple rather than opaque.
    [[nodiscard]] bool has_tuple_origin() const;

    friend bool operator==(const Url& a, const Url& b) noexcept { return a.href_ == b.href_; }

private:
    Url() = default;
    friend class UrlBuilder;

    static constexpr std::uint32_t absent = 0xFFFFFFFFu;
    enum Flag : std::uint8_t {
        special = 1, host_present = 2, opaque_path = 4, port_present = 8,
    };

    // The serialisation plus offsets of its components, so accessors are views
    // and copying a URL copies one string.
    //   scheme ":" ["//" [username [":" password] "@"] hostname [":" port]] ["/."] path ["?" query] ["#" fragment]
    std::string href_;
    std::uint32_t scheme_end_ = 0;      // index of ':' after the scheme
    std::uint32_t username_start_ = 0;  // after "//" (== host_start_ without credentials)
    std::uint32_t username_end_ = 0;
    std::uint32_t host_start_ = 0;      // after '@' when there are credentials
    std::uint32_t host_end_ = 0;
    std::uint32_t port_end_ = 0;        // == host_end_ when there is no port
    std::uint32_t path_start_ = 0;      // pathname start (after any "/." guard)
    std::uint32_t query_start_ = absent;     // index of '?'
    std::uint32_t fragment_start_ = absent;  // index of '#'
    std::uint16_t port_value_ = 0;
    std::uint8_t flags_ = 0;
};

}  // namespace kes
