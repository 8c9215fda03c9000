// Route of description suggestions for invoice lines and development sessions.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/descriptions.h"

namespace kes::server {
namespace {

// An invoice holds at most 500 time entries; sessions are described a few at a time.
constexpr std::size_t kMaxEntries = 500;
constexpr std::size_t kMaxSessions = 50;

// POST /api/v1/descriptions
Outcome<descriptions::Request> decode_description_request(const Json& body) {
    Fields f(body);
    descriptions::Request r;
    r.entry_ids = f.uuid_list("entryIds", kMaxEntries, true);
    r.session_ids = f.uuid_list("sessionIds", kMaxSessions, false);
    r.style = f.one_of_or("style", {"concise", "professional", "detailed", "technical"}, "professional");
    r.use_ai = f.boolean_or("useAI", false);
    r.confirmed_sharing = f.boolean_or("confirmedSharing", false);
    if (f.ok() && r.entry_ids.empty() && r.session_ids.empty()) {
        f.fail("Choose at least one time entry or session to describe.");
    }
    KES_CHECK(f);
    return r;
}

Outcome<Reply> suggest_descriptions(RequestContext& ctx) {
    const auto request = decode_description_request(ctx.body);
    if (!request) return std::unexpected(request.error());
    return json_or(descriptions::suggest(ctx.db, ctx.workspace(), *request, ctx.options.ai));
}

}  // namespace

void add_description_routes(Router& r) {
    r.add({"POST", "/api/v1/descriptions", Access::Workspace, Scope::Write, suggest_descriptions});
}

}  // namespace kes::server
