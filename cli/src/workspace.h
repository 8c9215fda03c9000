#pragma once
// The workspace server as the tool uses it: the same routes the desktop and the
// interface use, through kes-core's API client. Every failure is a sentence
// for the user, the server's own message whenever it gave one.
//
// Blocking: each call waits for the network (25 seconds at most).

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "calendar.h"
#include "kes/client.h"
#include "kes/git_context.h"
#include "kes/result.h"

namespace kes::cli {

class Workspace {
public:
    explicit Workspace(Client client) : client_(std::move(client)) {}

    // Fails with a hint to log in when neither KESTRUM_TOKEN nor the keychain holds a credential.
    [[nodiscard]] Result<void> check_credential() const;

    // The snapshot of the UTC day of `now` (projects, timer, server time).
    [[nodiscard]] Result<nlohmann::json> snapshot(SystemSeconds now) const;

    // The workspace's IANA time zone, from the snapshot.
    [[nodiscard]] Result<std::string> time_zone(SystemSeconds now) const;

    // Fails with the unreachable message when the workspace does not answer.
    [[nodiscard]] Result<void> check_reachable() const;

    // Tells the workspace to revoke the credential in use. Fails when it could
    // not confirm that (no answer, or an error other than an already refused
    // credential).
    [[nodiscard]] Result<void> revoke_credential() const;

    // The project the repository `identity` is linked to; nothing when it is
    // not linked or linked to no project.
    [[nodiscard]] Result<std::optional<std::string>> linked_project(std::string_view identity) const;

    // Links `identity` to `project_id`. Fails when the workspace already links
    // it to another project, which this route does not change.
    [[nodiscard]] Result<void> link(std::string_view project_id, std::string_view identity) const;

    // POST /api/v1/timer with `action`; the timer reply.
    [[nodiscard]] Result<nlohmann::json> timer(const nlohmann::json& action) const;

    // POST /api/v1/activity with the context exactly as previewed; the reply.
    [[nodiscard]] Result<nlohmann::json> upload(const nlohmann::ordered_json& context) const;

    [[nodiscard]] const Client& client() const { return client_; }

private:
    // "Cannot reach the workspace at URL: cause.", the same for every command.
    [[nodiscard]] std::string cannot_reach(Unreachable cause) const;
    // Sends one request; a change carries a fresh idempotency key.
    [[nodiscard]] Result<nlohmann::json> call(std::string_view method, std::string_view path,
                                              const nlohmann::json* body = nullptr) const;

    Client client_;
};

}  // namespace kes::cli
