#include "workspace.h"

#include "request_key.h"
#include "server_error.h"

namespace kes::cli {
namespace {

constexpr const char* not_logged_in =
    "Not logged in. Run kes login with a CLI credential from Settings > Developer tools, or set KESTRUM_TOKEN.";

std::string cause_text(Unreachable cause) {
    switch (cause) {
        case Unreachable::refused: return "connection refused (is the server running?)";
        case Unreachable::name_not_found: return "name not found";
        case Unreachable::untrusted_certificate:
            return "certificate not trusted (set KESTRUM_CA_FILE to the authority that signed it)";
        case Unreachable::timed_out: return "time-out (no answer within 25 seconds)";
        case Unreachable::other: break;
    }
    return "no answer";
}

std::string text_of(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

}  // namespace

// Looks only at whether a token is present; whether the server accepts it shows at the first
// request.
Result<void> Workspace::check_credential() const {
    if (!client_.token()) return fail(not_logged_in);
    return {};
}

Result<nlohmann::json> Workspace::call(std::string_view method, std::string_view path,
                                       const nlohmann::json* body) const {
    std::optional<std::string> key;
    if (method != "GET") key = new_request_key();
    auto answer = client_.attempt(method, path, body, key);
    if (answer) return *std::move(answer);
    if (answer.error().unreachable) return fail(cannot_reach(*answer.error().unreachable));
    auto error = read_server_error(answer.error().message);
    if (error.code == "UNAUTHORIZED") {
        return fail(error.message + " The credential was refused: it may be expired or revoked. Run kes login with a new CLI credential.");
    }
    return fail(std::move(error.message));
}

std::string Workspace::cannot_reach(Unreachable cause) const {
    return "Cannot reach the workspace at " + client_.api_url().href() + ": " + cause_text(cause) + ".";
}

Result<void> Workspace::check_reachable() const {
    auto answer = client_.attempt("GET", "/api/config");
    if (!answer && answer.error().unreachable) return fail(cannot_reach(*answer.error().unreachable));
    return {};
}

Result<void> Workspace::revoke_credential() const {
    const auto empty = nlohmann::json::object();
    auto answer = client_.attempt("POST", "/api/sign-out", &empty);
    if (answer) return {};
    if (answer.error().unreachable) return fail(cannot_reach(*answer.error().unreachable));
    auto error = read_server_error(answer.error().message);
    // A credential the workspace refuses is no longer valid anyway.
    if (error.code == "UNAUTHORIZED") return {};
    return fail("The workspace did not confirm: " + error.message);
}

Result<std::string> Workspace::time_zone(SystemSeconds now) const {
    auto snapshot = this->snapshot(now);
    if (!snapshot) return std::unexpected(std::move(snapshot.error()));
    const auto workspace = snapshot->find("workspace");
    if (workspace == snapshot->end() || !workspace->is_object()) {
        return fail("The workspace sent a snapshot this tool cannot read.");
    }
    const auto zone = text_of(*workspace, "timezone");
    return zone.empty() ? std::string("UTC") : zone;
}

Result<nlohmann::json> Workspace::snapshot(SystemSeconds now) const {
    return call("GET", "/api/v1/snapshot?from=" + utc_date(now) + "&to=" + utc_date(now, 1));
}

Result<std::optional<std::string>> Workspace::linked_project(std::string_view identity) const {
    auto repositories = call("GET", "/api/v1/repositories");
    if (!repositories) return std::unexpected(std::move(repositories.error()));
    if (!repositories->is_array()) return fail("The workspace sent a repository list this tool cannot read.");
    for (const auto& repository : *repositories) {
        // Entries that are not objects are skipped rather than failing the whole list, and the
        // first entry with this identity decides.
        if (!repository.is_object() || text_of(repository, "identity") != identity) continue;
        const auto project = text_of(repository, "project_id");
        // A repository known to the workspace but tied to no project gives the same empty result
        // as an unknown one.
        if (project.empty()) return std::optional<std::string>();
        return std::optional<std::string>(project);
    }
    return std::optional<std::string>();
}

Result<void> Workspace::link(std::string_view project_id, std::string_view identity) const {
    const nlohmann::json body = {{"projectId", project_id}, {"identity", identity}, {"alias", ""}};
    auto created = call("POST", "/api/v1/repositories", &body);
    if (!created) return std::unexpected(std::move(created.error()));
    // The route answers an existing link as it is, so a link to another project
    // would otherwise look like success.
    auto linked = linked_project(identity);
    if (!linked) return std::unexpected(std::move(linked.error()));
    // Both sides are optionals, so the comparison holds only when a project is linked and its id
    // equals project_id.
    if (*linked != std::optional<std::string>(project_id)) {
        return fail("This repository is already linked to another project. Change its project in the workspace, "
                    "under Development.");
    }
    return {};
}

Result<nlohmann::json> Workspace::timer(const nlohmann::json& action) const {
    return call("POST", "/api/v1/timer", &action);
}

Result<nlohmann::json> Workspace::upload(const nlohmann::ordered_json& context) const {
    // The same object as previewed; the client sends plain JSON.
    const auto body = nlohmann::json::parse(context.dump());
    return call("POST", "/api/v1/activity", &body);
}

}  // namespace kes::cli
