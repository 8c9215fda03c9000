/*
 * Builds the encode sets at compile time as 128-bit maps, each derived from a smaller one, and
 * uses them to escape text. The string overload copies unescaped stretches in one go and leaves
 * single bytes to the overload in the header. Decoding is independent of the sets.
 */
#include "url/percent_encode.h"

namespace kes::url_detail {
namespace {

constexpr EncodeSet with(EncodeSet set, std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // The upper bits pick the word and the lower six the bit: '`' is 96, so word 1, bit 32.
        set.bits[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
    return set;
}

constexpr EncodeSet make_c0_control() {
    EncodeSet set;
    set.bits[0] = 0xFFFFFFFFu;  // U+0000 to U+001F
    return set;
}

constexpr EncodeSet c0 = make_c0_control();
constexpr EncodeSet fragment = with(c0, " \"<>`");
constexpr EncodeSet query = with(c0, " \"#<>");
constexpr EncodeSet special_query = with(query, "'");
constexpr EncodeSet path = with(query, "?^`{}");
constexpr EncodeSet userinfo = with(path, "/:;=@[\\]|");

}  // namespace

// The extern declarations in the header give these const objects external linkage.
const EncodeSet c0_control_set = c0;
const EncodeSet fragment_set = fragment;
const EncodeSet query_set = query;
const EncodeSet special_query_set = special_query;
const EncodeSet path_set = path;
const EncodeSet userinfo_set = userinfo;

void append_percent_encoded(std::string& out, std::string_view text, const EncodeSet& set) {
    std::size_t run = 0;  // start of the pending stretch that needs no escaping
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!set.contains(static_cast<unsigned char>(text[i]))) continue;
        out.append(text.substr(run, i - run));
        // Calls the single-byte overload, not itself.
        append_percent_encoded(out, text[i], set);
        run = i + 1;
    }
    out.append(text.substr(run));
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // "%41" gives 4 * 16 + 1 = 65, 'A'; a cut-off "%4" is copied as it is.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace kes::url_detail
