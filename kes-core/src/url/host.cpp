// The host parser: IPv6 in brackets, opaque hosts of non-special schemes, and
// domains (through domain to ASCII), which become IPv4 when they end in a number.
#include "url/host.h"
#include "url/percent_encode.h"

namespace kes::url_detail {
namespace {

bool is_forbidden_host_code_point(char c) noexcept {
    switch (c) {
        case '\0': case '\t': case '\n': case '\r': case ' ': case '#': case '/': case ':':
        case '<': case '>': case '?': case '@': case '[': case '\\': case ']': case '^': case '|':
            return true;
        default:
            return false;
    }
}

// Refuses the whole host on one forbidden character, before any encoding. '%' is not in that set,
// so input that already holds escapes gets through.
std::optional<std::string> parse_opaque_host(std::string_view input) {
    for (const char c : input) {
        if (is_forbidden_host_code_point(c)) return std::nullopt;
    }
    std::string out;
    out.reserve(input.size());
    append_percent_encoded(out, input, c0_control_set);
    return out;
}

// Writes the highest byte first: 0x7F000001 becomes 127.0.0.1.
void append_ipv4(std::string& out, std::uint32_t address) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out += std::to_string((address >> shift) & 0xFF);
        if (shift != 0) out.push_back('.');
    }
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
    if (!input.empty() && input.front() == '[') {
        if (input.size() < 2 || input.back() != ']') return std::nullopt;
        const auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address) return std::nullopt;
        std::string out = "[";
        append_ipv6(out, *address);
        out.push_back(']');
        return out;
    }
    // Tested after the bracket case, so IPv6 literals are parsed alike for opaque and other hosts.
    if (is_opaque) return parse_opaque_host(input);

    std::optional<std::string> ascii;
    if (input.find('%') == std::string_view::npos) {
        ascii = domain_to_ascii(input);
    } else {
        ascii = domain_to_ascii(percent_decode(input));
    }
    if (!ascii) return std::nullopt;
    if (!ends_in_a_number(*ascii)) return ascii;
    const auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    std::string out;
    append_ipv4(out, *address);
    return out;
}

}  // namespace kes::url_detail
