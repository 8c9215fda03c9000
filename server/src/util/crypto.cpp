/*
 * Wraps OpenSSL for random bytes, SHA-256, HMAC and comparison, and turns raw bytes into text as
 * base64url, hex or UUIDs. Both UUID makers draw from random_bytes and share one formatter, so
 * single and batch ids have the same shape. An OpenSSL failure in drawing or hashing prints a
 * message and aborts, so callers have no error result to handle.
 */
#include "util/crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kes::server {

std::string random_bytes(std::size_t count) {
    std::string out(count, '\0');
    // RAND_bytes reports success as 1. With any other result the buffer must not be used, as it
    // may still hold the zeros it was created with. A count of 0 skips the call and returns an
    // empty string.
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), static_cast<int>(count)) != 1) {
        std::fputs("kestrum-server: the random source failed\n", stderr);
        std::abort();
    }
    return out;
}

std::string base64url(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    // Exact unpadded length, rounded up: 1 byte gives (4 + 2) / 3 = 2 characters, 2 bytes give 3,
    // and 3 bytes give 4.
    out.reserve((bytes.size() * 4 + 2) / 3);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Three bytes form 24 bits, cut into four groups of six: "Man" gives 19, 22, 5, 46, which
        // is "TWFu". The casts matter because a plain char may be negative, and its sign bits
        // would spill over the neighbouring bytes.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) | static_cast<unsigned char>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
        out += alphabet[v & 63];
    }
    // One leftover byte needs two characters and two need three, with the missing low bits as
    // zero. The single byte 0xff gives 63 and 48, so "_w".
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
    } else if (rest == 2) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += alphabet[(v >> 6) & 63];
    }
    return out;
}

std::string hmac_sha256_hex(std::string_view key, std::string_view data) {
    // Sized for the largest digest OpenSSL has; length then says how much was filled, 32 bytes for
    // SHA-256, hence 64 hex digits.
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
             data.size(), digest.data(), &length) == nullptr) {
        std::fputs("kestrum-server: HMAC-SHA256 failed\n", stderr);
        std::abort();
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first, so 0xaf becomes "af".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string sha256_hex(std::string_view data) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, EVP_sha256(), nullptr) != 1) {
        std::fputs("kestrum-server: SHA-256 failed\n", stderr);
        std::abort();
    }
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

namespace {

// Sixteen random bytes as a version-4 UUID.
std::string uuid_text(const unsigned char* random) {
    unsigned char b[16];
    std::memcpy(b, random, sizeof b);
    // The top half of byte 6 carries the version: 0xab becomes 0x4b.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    // The top two bits of byte 8 become 10, the variant mark, so that group starts with 8, 9, a or
    // b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(36);
    for (std::size_t i = 0; i < 16; ++i) {
        // Hyphens go before these bytes, which gives groups of 8, 4, 4, 4 and 12 digits, 36
        // characters in total.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += hex[b[i] >> 4];
        out += hex[b[i] & 15];
    }
    return out;
}

}  // namespace

std::string new_uuid() {
    const std::string b = random_bytes(16);
    return uuid_text(reinterpret_cast<const unsigned char*>(b.data()));
}

std::vector<std::string> new_uuids(std::size_t count) {
    const std::string b = random_bytes(16 * count);
    std::vector<std::string> ids;
    ids.reserve(count);
    const auto* random = reinterpret_cast<const unsigned char*>(b.data());
    // Id i takes bytes 16 * i to 16 * i + 15, so no two ids share random bytes.
    for (std::size_t i = 0; i < count; ++i) ids.push_back(uuid_text(random + 16 * i));
    return ids;
}

bool is_uuid(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // The hyphen positions in the text, matching what uuid_text writes.
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

bool constant_time_equal(std::string_view a, std::string_view b) {
    // The length test comes first because CRYPTO_memcmp reads a.size() bytes from both. Unequal
    // lengths therefore return early, so timing can show the length but not where the contents
    // differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace kes::server
