#pragma once
// Which address a request counts against. Behind a reverse proxy every peer is
// the proxy, so for a trusted proxy the client is the last hop of
// X-Forwarded-For that is not itself a trusted proxy: hops to its left were
// written by the client and may be forged.

#include <string>
#include <string_view>
#include <vector>

namespace kes::server {

// An address in one canonical text form ("::ffff:1.2.3.4" is "1.2.3.4"); empty
// when `text` is not an IP address.
[[nodiscard]] std::string canonical_address(std::string_view text);

// `peer` and `trusted` in canonical form. A trusted peer without the header, or
// one whose hops are all trusted, is the client itself.
[[nodiscard]] std::string client_address(const std::string& peer, const std::vector<std::string>& trusted,
                                         std::string_view forwarded_for);

}  // namespace kes::server
