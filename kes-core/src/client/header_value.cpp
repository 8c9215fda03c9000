/*
 * Refuses header values with control bytes other than tab; bytes from 0x80 up pass.
 */
#include "http_transport.h"

namespace kes {

bool is_sendable_header_value(std::string_view value) noexcept {
    for (char c : value) {
        auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7F) return false;
    }
    return true;
}

}  // namespace kes
