/*
 * Matches a request to a route by comparing path segments one by one. Patterns are split once,
 * when added, and request paths are split by the same function at lookup, so both sides follow the
 * same slash rules. Entries are tried in the order added and the first fit wins, so a literal
 * pattern has to be added before a placeholder pattern that would also take its path.
 */
#include "http/router.h"

namespace kes::server {

std::vector<std::string> split_path(const std::string& path) {
    std::vector<std::string> segments;
    std::size_t pos = 0;
    while (pos < path.size()) {
        // Slashes only separate, so leading and repeated ones yield no empty segment: "/a//b"
        // gives "a", "b", and "/" gives an empty list.
        if (path[pos] == '/') {
            ++pos;
            continue;
        }
        const auto end = path.find('/', pos);
        segments.push_back(path.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
        if (end == std::string::npos) break;
        pos = end;
    }
    return segments;
}

void Router::add(Route route) {
    // Split before the move below empties `route`.
    auto segments = split_path(route.pattern);
    entries_.push_back({std::move(route), std::move(segments)});
}

std::vector<const Route*> Router::all() const {
    std::vector<const Route*> routes;
    // These pointers, like the one in a RouteMatch, point into `entries_`; a later add() may
    // reallocate it and leave them dangling.
    for (const auto& entry : entries_) routes.push_back(&entry.route);
    return routes;
}

std::optional<RouteMatch> Router::find(const std::string& method, const std::string& path, bool& path_known) const {
    path_known = false;
    const auto segments = split_path(path);
    if (!path.empty() && path.back() == '/' && path != "/") return std::nullopt;  // no trailing-slash aliases
    for (const auto& entry : entries_) {
        if (entry.segments.size() != segments.size()) continue;
        std::vector<std::string> params;
        bool ok = true;
        for (std::size_t i = 0; i < segments.size() && ok; ++i) {
            const auto& want = entry.segments[i];
            // "{}" is too short to be a placeholder and matches literally. Captured values are
            // kept by position, left to right, without their names.
            if (want.size() > 2 && want.front() == '{' && want.back() == '}') {
                params.push_back(segments[i]);
            } else {
                ok = want == segments[i];
            }
        }
        if (!ok) continue;
        // Set before the method is compared, so a null result with `path_known` true means the
        // path exists under another method.
        path_known = true;
        if (entry.route.method == method || (method == "HEAD" && entry.route.method == "GET")) {
            return RouteMatch{&entry.route, std::move(params)};
        }
    }
    return std::nullopt;
}

}  // namespace kes::server
