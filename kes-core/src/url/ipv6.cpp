// IPv6 addresses: the standard's parser (with "::" compression and a trailing
// dotted IPv4 part) and its serialisation, which compresses the first longest
// run of two or more zero pieces.
#include "url/host.h"
#include "url/percent_encode.h"

namespace kes::url_detail {

// Fills pieces from the left and notes in `compress` the index just after a "::". Once the input
// ends, the pieces written after that mark are moved to the end of the address.
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
    Ipv6Address address{};
    std::size_t piece = 0;
    std::optional<std::size_t> compress;
    std::size_t i = 0;
    const std::size_t n = input.size();
    // Reading past the end yields '\0', which is neither a colon nor a digit, so lookahead needs
    // no bounds checks.
    auto at = [&](std::size_t k) { return k < n ? input[k] : '\0'; };
    auto is_digit = [](char c) { return c >= '0' && c <= '9'; };

    if (at(i) == ':') {
        if (at(i + 1) != ':') return std::nullopt;
        i += 2;
        // The piece skipped here stays zero, so "::" always stands for at least one zero piece.
        compress = ++piece;
    }
    while (i < n) {
        if (piece == 8) return std::nullopt;
        if (input[i] == ':') {
            // A second "::" would leave the length of both gaps undetermined.
            if (compress) return std::nullopt;
            ++i;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        std::size_t length = 0;
        // Four hex digits at most keep the value within 16 bits; a fifth one is refused below as
        // an unexpected character.
        while (length < 4 && i < n && hex_value(input[i]) >= 0) {
            value = value * 16 + static_cast<unsigned>(hex_value(input[i]));
            ++i;
            ++length;
        }
        if (i < n && input[i] == '.') {
            if (length == 0) return std::nullopt;
            // These digits were read as hex but belong to a decimal part, so step back and read
            // them again.
            i -= length;
            // The dotted part fills two pieces, so it can start no later than piece 6.
            if (piece > 6) return std::nullopt;
            int numbers_seen = 0;
            while (i < n) {
                if (numbers_seen > 0) {
                    if (input[i] == '.' && numbers_seen < 4) ++i;
                    else return std::nullopt;
                }
                if (!is_digit(at(i))) return std::nullopt;
                int part = -1;
                while (is_digit(at(i))) {
                    const int digit = input[i] - '0';
                    if (part == -1) part = digit;
                    else if (part == 0) return std::nullopt;
                    else part = part * 10 + digit;
                    if (part > 255) return std::nullopt;
                    ++i;
                }
                // Two parts share one piece: 192.168 gives 192 * 256 + 168 = 0xC0A8.
                address[piece] = static_cast<std::uint16_t>(address[piece] * 0x100 + part);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4) ++piece;
            }
            if (numbers_seen != 4) return std::nullopt;
            break;
        }
        if (i < n && input[i] == ':') {
            ++i;
            // A single colon may not end the address; in "1::" the second colon is still unread
            // here.
            if (i == n) return std::nullopt;
        } else if (i < n) {
            return std::nullopt;
        }
        address[piece++] = static_cast<std::uint16_t>(value);
    }
    if (compress) {
        // For "1::8:9", compress is 2 and piece is 4, so two swaps move 9 to piece 7 and 8 to
        // piece 6, leaving zeros between.
        std::size_t swaps = piece - *compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(address[piece], address[*compress + swaps - 1]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

void append_ipv6(std::string& out, const Ipv6Address& address) {
    // The first longest run of zero pieces, if it is at least two long.
    std::size_t best_start = 8, best_length = 1;
    for (std::size_t i = 0; i < 8;) {
        if (address[i] != 0) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < 8 && address[j] == 0) ++j;
        // The strict comparison keeps the first of equally long runs, and the starting length of 1
        // rules out a lone zero.
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    static constexpr char hex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < 8; ++i) {
        if (i == best_start) {
            // After an earlier piece its own colon is already written, so one more completes the
            // "::".
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        const unsigned piece = address[i];
        bool started = false;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const unsigned digit = (piece >> shift) & 15;
            // Leading zeros are dropped but the last digit is always written: 0x0db8 gives "db8"
            // and 0 gives "0".
            if (digit == 0 && !started && shift != 0) continue;
            started = true;
            out.push_back(hex[digit]);
        }
        if (i != 7) out.push_back(':');
    }
}

}  // namespace kes::url_detail
