/*
 * Checks a token's prefix and byte length only; Client::connect asks the server about validity.
 */
#include "kes/device_token.h"

namespace kes {

bool has_device_token_form(std::string_view token) noexcept {
    return token.size() >= device_token_prefix.size() && token.size() <= device_token_max_bytes &&
           token.starts_with(device_token_prefix);
}

}  // namespace kes
