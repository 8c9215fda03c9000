/*
 * Recognises snapshot requests and reads the workspace id from a snapshot's JSON.
 */
#include "kes/workspace_snapshot.h"

namespace kes {

bool is_snapshot_request(std::string_view method, std::string_view path) noexcept {
    // The '?' is part of the prefix, so a path without a query does not match.
    return method == "GET" && path.starts_with("/api/v1/snapshot?");
}

Result<std::string> snapshot_workspace_id(const nlohmann::json& snapshot) {
    // Each level's type is checked before use, so an unexpected shape gives a failure, not an
    // exception.
    if (snapshot.is_object()) {
        auto workspace = snapshot.find("workspace");
        if (workspace != snapshot.end() && workspace->is_object()) {
            auto id = workspace->find("id");
            if (id != workspace->end() && id->is_string()) return id->get<std::string>();
        }
    }
    return fail("Workspace response has no identity");
}

}  // namespace kes
