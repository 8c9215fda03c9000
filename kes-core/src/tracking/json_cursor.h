#pragma once
// A strict, allocation-light JSON cursor for the store's fixed shapes: it reads
// straight into records instead of building a document. Every method returns
// false on malformed input and leaves the cursor unusable; callers then give up.

#include <cstdint>
#include <string>
#include <string_view>

namespace kes::tracking::json {

class Cursor {
public:
    explicit Cursor(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}

    // True when only white space is left.
    [[nodiscard]] bool at_end() {
        skip_white_space();
        return p_ == end_;
    }

    // Next value is the literal null (consumed when true).
    [[nodiscard]] bool take_null();

    [[nodiscard]] bool string(std::string& out);
    // A non-negative whole number that fits 64 bits; a sign, fraction or exponent is refused.
    [[nodiscard]] bool unsigned_integer(std::uint64_t& out);
    // Any well-formed value, discarded.
    [[nodiscard]] bool skip_value() { return skip_value(0); }

    // Calls `on_member(key)` for each member; the callback reads the value.
    template <class OnMember>
    [[nodiscard]] bool object(OnMember&& on_member) {
        if (!take('{')) return false;
        if (take('}')) return true;
        do {
            if (!peek('"') || !string(key_) || !take(':')) return false;
            if (!on_member(std::string_view(key_))) return false;
        } while (take(','));
        return take('}');
    }

    // Calls `on_item()` for each element; the callback reads the value.
    template <class OnItem>
    [[nodiscard]] bool array(OnItem&& on_item) {
        if (!take('[')) return false;
        if (take(']')) return true;
        do {
            if (!on_item()) return false;
        } while (take(','));
        return take(']');
    }

private:
    void skip_white_space() {
        if (p_ != end_ && static_cast<unsigned char>(*p_) > ' ') return;
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }
    [[nodiscard]] bool peek(char c) {
        skip_white_space();
        return p_ != end_ && *p_ == c;
    }
    [[nodiscard]] bool take(char c) {
        if (!peek(c)) return false;
        ++p_;
        return true;
    }
    [[nodiscard]] bool literal(std::string_view word);
    [[nodiscard]] bool skip_number();
    [[nodiscard]] bool skip_value(int depth);
    [[nodiscard]] bool hex4(std::uint32_t& out);

    const char* p_;
    const char* end_;
    std::string key_;
};

}  // namespace kes::tracking::json
