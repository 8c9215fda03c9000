/*
 * Draws sixteen bytes from the kernel's random source, or from std::random_device when that falls
 * short, then stamps the UUID version and variant bits on them and prints them as 36 characters.
 */
#include "request_key.h"

#include <sys/random.h>

#include <array>
#include <cstdint>
#include <random>

namespace kes::cli {

std::string new_request_key() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const auto got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    // getrandom cannot fail on a supported kernel; fall back rather than send no key.
    if (filled < bytes.size()) {
        std::random_device device;
        for (auto& b : bytes) b = static_cast<std::uint8_t>(device());
    }
    // Byte 6 gets the high nibble 4 and byte 8 the top bits 10: 0xA7 becomes 0x47, 0xF3 becomes
    // 0xB3.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string key;
    key.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) key += '-';
        key += hex[bytes[i] >> 4];
        key += hex[bytes[i] & 0x0F];
    }
    return key;
}

}  // namespace kes::cli
