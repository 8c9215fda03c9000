#pragma once
// Client-facing description suggestions for time entries and development
// sessions of one workspace. Only the deterministic template provider exists:
// nothing is sent anywhere, and a request for AI drafting gets the template
// result with a warning. Reads only; the caller's connection, no transaction.

#include <string>
#include <vector>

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
[[nodiscard]] Outcome<Json> suggest(db::Connection& db, const std::string& ws, const Request& request);

}  // namespace kes::server::descriptions
