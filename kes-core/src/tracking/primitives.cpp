/*
 * Supplies wall-clock seconds, random identifiers and shortened text. The three public functions
 * share no state. An identifier is formatted from sixteen operating-system random bytes, and the
 * process aborts when those cannot be had, so new_id has no error result to handle.
 */
#include "kes/tracking/primitives.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <sys/random.h>

#include "kes/text.h"

namespace kes::tracking {
namespace {

void fill_random(std::span<unsigned char> out) {
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked for, so each pass continues where the last one
    // stopped.
    while (filled < out.size()) {
        ssize_t n = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Without a random source identifiers could collide; refuse to go on.
            std::fputs("no operating-system random source\n", stderr);
            std::abort();
        }
        filled += static_cast<std::size_t>(n);
    }
}

}  // namespace

Time now() noexcept {
    auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count();
    // A clock set before 1970 gives 0 instead of a negative count.
    return seconds > 0 ? static_cast<Time>(seconds) : 0;
}

std::string new_id() {
    std::array<unsigned char, 16> bytes{};
    fill_random(bytes);
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char hex[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 group the 32 digits as 8-4-4-4-12, 36 characters in
        // all.
        if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
        id += hex[bytes[i] >> 4];
        id += hex[bytes[i] & 0x0F];
    }
    return id;
}

std::string first_chars(std::string_view text, std::size_t limit) {
    return std::string(first_scalars(text, limit));
}

}  // namespace kes::tracking
