/*
 * Appends text to out as a quoted JSON string, copying runs of ordinary bytes in one piece and
 * escaping only quotes, backslashes and bytes below 0x20.
 */
#include "kes/json_string.h"

namespace kes {

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, because a signed char would make UTF-8 bytes negative and send them into the
        // escape branch.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(start, i - start));
        start = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: {
                const char escaped[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0x0F]};
                out.append(escaped, sizeof escaped);
            }
        }
    }
    out.append(text.substr(start));
    out += '"';
}

}  // namespace kes
