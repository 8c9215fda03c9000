/*
 * Holds the table of default ports, from which special schemes are derived, with file added as the
 * one lacking a port.
 */
#include "url/record.h"

namespace kes::url_detail {

int default_port(std::string_view scheme) noexcept {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return -1;
}

bool is_special_scheme(std::string_view scheme) noexcept {
    return default_port(scheme) != -1 || scheme == "file";
}

}  // namespace kes::url_detail
