// IPv4 addresses in the number forms the URL standard accepts: up to four
// parts, each decimal, octal ("0" prefix) or hex ("0x" prefix), the last part
// filling the remaining bytes.
#include "url/host.h"

#include "url/percent_encode.h"

namespace kes::url_detail {
namespace {

// Values only need comparing against 2^32, so larger ones saturate here.
constexpr std::uint64_t saturated = std::uint64_t{1} << 40;

std::optional<std::uint64_t> parse_number(std::string_view part) {
    if (part.empty()) return std::nullopt;
    unsigned radix = 10;
    if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
        part.remove_prefix(2);
        radix = 16;
    } else if (part.size() >= 2 && part[0] == '0') {
        part.remove_prefix(1);
        radix = 8;
    }
    std::uint64_t value = 0;
    for (const char c : part) {
        int digit = hex_value(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= radix) return std::nullopt;
        value = value * radix + static_cast<unsigned>(digit);
        if (value > saturated) value = saturated;
    }
    return value;  // an empty remainder ("0x") is zero
}

}  // namespace

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
    if (!input.empty() && input.back() == '.') input.remove_suffix(1);
    std::uint64_t numbers[4];
    std::size_t count = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = input.find('.', start);
        const std::string_view part = input.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (count == 4) return std::nullopt;
        const auto number = parse_number(part);
        if (!number) return std::nullopt;
        numbers[count++] = *number;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    for (std::size_t i = 0; i + 1 < count; ++i) {
        if (numbers[i] > 255) return std::nullopt;
    }
    const std::uint64_t last = numbers[count - 1];
    if (last >= (std::uint64_t{1} << (8 * (5 - count)))) return std::nullopt;
    std::uint64_t address = last;
    for (std::size_t i = 0; i + 1 < count; ++i) address += numbers[i] << (8 * (3 - i));
    return static_cast<std::uint32_t>(address);
}

bool ends_in_a_number(std::string_view input) {
    if (!input.empty() && input.back() == '.') {
        if (input.size() == 1) return false;  // a lone "." splits into one empty part
        input.remove_suffix(1);
    }
    const std::size_t dot = input.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? input : input.substr(dot + 1);
    if (last.empty()) return false;
    bool all_digits = true;
    for (const char c : last) all_digits = all_digits && c >= '0' && c <= '9';
    return all_digits || parse_number(last).has_value();
}

}  // namespace kes::url_detail
