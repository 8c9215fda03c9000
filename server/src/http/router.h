#pragma once
// The route table: method and path pattern to handler. Patterns are literal
// segments and "{name}" placeholders that match one non-empty segment.

#include <optional>
#include <string>
#include <vector>

#include "http/context.h"

namespace kes::server {

struct RouteMatch {
    const Route* route = nullptr;
    std::vector<std::string> params;
};

class Router {
public:
    void add(Route route);

    // The route for `method` and `path`; `path_known` tells whether any method matched.
    [[nodiscard]] std::optional<RouteMatch> find(const std::string& method, const std::string& path,
                                                 bool& path_known) const;

    // Every route, in the order added (tests walk the table).
    [[nodiscard]] std::vector<const Route*> all() const;

private:
    struct Entry {
        Route route;
        std::vector<std::string> segments;
    };
    std::vector<Entry> entries_;
};

[[nodiscard]] std::vector<std::string> split_path(const std::string& path);

}  // namespace kes::server
