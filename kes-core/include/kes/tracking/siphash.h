/*
 * Hashes a byte stream into 64 bits, eight bytes at a time. Calls to `write` mix full
 * little-endian words into four state words and carry up to seven leftover bytes over to the next
 * call, so only the byte sequence counts, not how it was split. `finish` pads the leftovers with
 * the length and mixes the result down.
 */
#pragma once
// Streaming SipHash with c compression and d finalisation rounds; the file
// fingerprint uses SipHash-1-3 with an all-zero key.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kes::tracking {

template <int CompressionRounds, int FinalRounds>
class SipHasher {
public:
    explicit SipHasher(std::uint64_t k0 = 0, std::uint64_t k1 = 0)
        : v0_(k0 ^ 0x736f6d6570736575ULL), v1_(k1 ^ 0x646f72616e646f6dULL),
          v2_(k0 ^ 0x6c7967656e657261ULL), v3_(k1 ^ 0x7465646279746573ULL) {}

    void write(std::string_view bytes) noexcept {
        // Unsigned bytes keep values from 0x80 up from sign-extending into the higher bytes of a
        // word.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
        std::size_t n = bytes.size();
        length_ += n;
        if (pending_ > 0) {
            while (n > 0 && pending_ < 8) {
                tail_ |= std::uint64_t(*p++) << (8 * pending_++);
                --n;
            }
            // Without this return, the last line would set `pending_` to 0 and the next write
            // would overlap the bytes held in `tail_`.
            if (pending_ < 8) return;
            compress(tail_);
            tail_ = 0;
            pending_ = 0;
        }
        for (; n >= 8; n -= 8, p += 8) compress(load_le(p));
        for (std::size_t i = 0; i < n; ++i) tail_ |= std::uint64_t(p[i]) << (8 * i);
        pending_ = n;
    }

    [[nodiscard]] std::uint64_t finish() const noexcept {
        // Working on a copy leaves the stream open: more writes may follow, and a repeated call
        // gives the same value.
        SipHasher copy = *this;
        // At most seven bytes are pending, so the top byte is free for the length modulo 256:
        // after 10 bytes, two are in `tail_` and the top byte is 0x0A.
        std::uint64_t last = copy.tail_ | (std::uint64_t(copy.length_ & 0xFF) << 56);
        copy.compress(last);
        copy.v2_ ^= 0xFF;
        for (int i = 0; i < FinalRounds; ++i) copy.round();
        return copy.v0_ ^ copy.v1_ ^ copy.v2_ ^ copy.v3_;
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int b) noexcept { return (x << b) | (x >> (64 - b)); }
    // Assembling by shifts gives the same word on any host byte order and needs no alignment.
    static std::uint64_t load_le(const unsigned char* p) noexcept {
        std::uint64_t v = 0;
        for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
        return v;
    }
    void round() noexcept {
        v0_ += v1_; v1_ = rotl(v1_, 13); v1_ ^= v0_; v0_ = rotl(v0_, 32);
        v2_ += v3_; v3_ = rotl(v3_, 16); v3_ ^= v2_;
        v0_ += v3_; v3_ = rotl(v3_, 21); v3_ ^= v0_;
        v2_ += v1_; v1_ = rotl(v1_, 17); v1_ ^= v2_; v2_ = rotl(v2_, 32);
    }
    void compress(std::uint64_t m) noexcept {
        v3_ ^= m;
        for (int i = 0; i < CompressionRounds; ++i) round();
        v0_ ^= m;
    }

    std::uint64_t v0_, v1_, v2_, v3_;
    std::uint64_t tail_ = 0;
    // Bytes held in `tail_`, 0 to 7 between calls; unused higher bytes of `tail_` stay zero
    // because new bytes are ORed in.
    std::size_t pending_ = 0;
    std::uint64_t length_ = 0;
};

using SipHasher13 = SipHasher<1, 3>;

}  // namespace kes::tracking
