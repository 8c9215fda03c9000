#pragma once
// The URL standard's host parser and the pieces it is built from. Each returns
// the host's serialisation (IPv6 in brackets, IPv4 dotted decimal) or nothing
// when the standard's parser fails. Pure functions.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kes::url_detail {

// `is_opaque` is true for hosts of non-special schemes.
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

using Ipv6Address = std::array<std::uint16_t, 8>;
[[nodiscard]] std::optional<Ipv6Address> parse_ipv6(std::string_view input);
void append_ipv6(std::string& out, const Ipv6Address& address);  // without brackets

// IPv4 in every number form the standard accepts ("0x7f.1", "2130706433").
[[nodiscard]] std::optional<std::uint32_t> parse_ipv4(std::string_view input);
[[nodiscard]] bool ends_in_a_number(std::string_view input);

// UTS #46 ToASCII with the flags the standard's "domain to ASCII" uses (not strict),
// including its final checks (non-empty, no forbidden domain code point).
[[nodiscard]] std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace kes::url_detail
