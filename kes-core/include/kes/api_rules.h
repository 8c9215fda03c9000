#pragma once
// The rules that decide which workspace servers, paths and methods the client
// accepts. Pure functions: no I/O, safe from any thread.

#include <string_view>

#include "kes/result.h"
#include "kes/url.h"

namespace kes {

// True for the loopback host spellings: the name "localhost", any IPv4
// address in 127.0.0.0/8 and the IPv6 address [::1], as a parsed URL's
// hostname writes them.
[[nodiscard]] bool is_loopback_host(std::string_view hostname) noexcept;

// Checks a parsed API base URL: https only (plain http too when
// `allow_loopback_http` and the host is loopback), and no credentials.
// The scheme is checked first, so http with credentials reports the scheme.
[[nodiscard]] Result<void> check_api_url(const Url& url, bool allow_loopback_http);

// The path policy of proxied requests: at least "/api/", no "..", no
// backslash, no "%2" (which would smuggle an encoded slash, dot or space) and no
// control character (URL parsing drops tabs and line breaks, so "/api/.<TAB>./x"
// would become "/api/../x" after the text was checked).
[[nodiscard]] bool is_allowed_api_path(std::string_view path) noexcept;

// Resolves `path` against the API base URL (an absolute path replaces the
// base's path) and decides once more on the parsed result, which must lie below
// "/api/": "Invalid API path" when the path cannot be resolved, "Invalid API
// path." when the result escapes. Call it after the policy above.
[[nodiscard]] Result<Url> resolve_api_path(const Url& api_url, std::string_view path);

// GET, POST, PUT, PATCH and DELETE, exactly as written (case matters).
[[nodiscard]] bool is_allowed_method(std::string_view method) noexcept;

}  // namespace kes
