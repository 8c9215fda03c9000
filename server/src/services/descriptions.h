#pragma once
// Client-facing description suggestions for time entries and development
// sessions of one workspace: the deterministic template, or, when the server
// has an AI provider, the workspace allows it and the caller confirmed sharing,
// the provider's drafts (`provider` "openai"). A provider that fails gives the
// template with a warning. Reads only; the caller's connection, no transaction,
// so nothing is held while the provider answers.

#include <optional>
#include <string>
#include <vector>

#include "ai/chat_client.h"
#include "db/database.h"
#include "domain.h"

namespace kes::server::descriptions {

struct Request {
    std::vector<std::string> entry_ids;    // lower-case UUIDs, no repeats
    std::vector<std::string> session_ids;  // lower-case UUIDs, no repeats
    std::string style = "professional";
    bool use_ai = false;
    bool confirmed_sharing = false;
};

// The description reply: `provider`, `warnings`, `suggestions` (each
// `description`, `sourceIds`, `warnings`). An id of another workspace is 404.
[[nodiscard]] Outcome<Json> suggest(db::Connection& db, const std::string& ws, const Request& request,
                                    const std::optional<ai::AiSettings>& ai);

}  // namespace kes::server::descriptions
