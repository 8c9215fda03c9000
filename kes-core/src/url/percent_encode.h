#pragma once
// The URL standard's percent-encode sets and percent-decoding. Input is UTF-8;
// every byte of a non-ASCII code point is escaped by every set, so encoding
// byte by byte equals the standard's "UTF-8 percent-encode".

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace kes::url_detail {

// One bit per ASCII byte; bytes >= 0x7F are always escaped.
struct EncodeSet {
    std::array<std::uint64_t, 2> bits{};
    [[nodiscard]] constexpr bool contains(unsigned char byte) const noexcept {
        return byte >= 0x7F || ((bits[byte >> 6] >> (byte & 63)) & 1u) != 0;
    }
};

extern const EncodeSet c0_control_set;
extern const EncodeSet fragment_set;
extern const EncodeSet query_set;
extern const EncodeSet special_query_set;
extern const EncodeSet path_set;
extern const EncodeSet userinfo_set;

// Appends `text` to `out`, escaping each byte of `set` as "%XX" (upper-case hex).
void append_percent_encoded(std::string& out, std::string_view text, const EncodeSet& set);

// Appends one byte, escaped when `set` contains it.
inline void append_percent_encoded(std::string& out, char byte, const EncodeSet& set) {
    const auto b = static_cast<unsigned char>(byte);
    if (!set.contains(b)) {
        out.push_back(byte);
        return;
    }
    static constexpr char hex[] = "0123456789ABCDEF";
    const char escaped[3] = {'%', hex[b >> 4], hex[b & 15]};
    out.append(escaped, 3);
}

// "%XX" sequences with two hex digits become their byte; any other '%' stays.
[[nodiscard]] std::string percent_decode(std::string_view text);

[[nodiscard]] constexpr int hex_value(char c) noexcept {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace kes::url_detail
