// Fuzzes route matching over the live route table: a matched route's pattern
// has exactly the path's segments, its literal segments are the path's own,
// and each placeholder took one non-empty segment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/pipeline.h"
#include "handlers/routes.h"
#include "http/router.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const kes::server::Router router = [] {
        kes::server::Router r;
        kes::server::add_all_routes(r);
        return r;
    }();
    static const char* const kMethods[] = {"GET", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
    if (size == 0) return 0;
    const std::string method = kMethods[data[0] % 6];
    const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    const auto match = kes::server::find_route(router, method, path);
    if (!match) return 0;
    require(match->route != nullptr && match->route->method == method);
    const auto segments = kes::server::split_path(path);
    const auto pattern = kes::server::split_path(match->route->pattern);
    require(segments.size() == pattern.size());
    std::size_t param = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i].starts_with('{')) {
            require(param < match->params.size() && match->params[param] == segments[i] && !segments[i].empty());
            ++param;
        } else {
            require(pattern[i] == segments[i]);
        }
    }
    require(param == match->params.size());
    return 0;
}
