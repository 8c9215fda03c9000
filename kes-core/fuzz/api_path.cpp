// Fuzzes the request proxy's path policy: every path it accepts must resolve
// to a URL on the API's origin whose path lies below "/api/", whatever the
// URL parser drops or resolves on the way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kes/api_rules.h"
#include "kes/url.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const auto base = kes::Url::parse("https://api.example.com/prefix/");
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    if (!kes::is_allowed_api_path(path)) return 0;

    // The policy alone must already keep the parsed path below "/api/"…
    if (const auto parsed = kes::Url::parse(path, &*base)) {
        require(parsed->pathname().starts_with("/api/"));
        require(parsed->origin() == base->origin());
    }
    // …so resolving never refuses an accepted path for escaping.
    if (const auto resolved = kes::resolve_api_path(*base, path)) {
        require(resolved->pathname().starts_with("/api/"));
        require(resolved->origin() == base->origin());
    } else {
        require(resolved.error() == "Invalid API path");
    }
    return 0;
}
