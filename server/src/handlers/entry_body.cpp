/*
 * Turns JSON bodies into new time entries for the entry form and for session approval. Both
 * decoders share one reader, which differs only in whether a description is required, and each
 * checks the collected failures before returning.
 */
#include "handlers/entry_body.h"

#include "handlers/reply.h"
#include "http/fields.h"

namespace kes::server {
namespace {

enum class Description { Optional, Required };

entries::NewEntry read_new_entry(Fields& f, Description description) {
    entries::NewEntry e;
    e.project_id = f.uuid("projectId");
    e.task_id = f.nullish_uuid("taskId");
    e.description = description == Description::Required ? f.trimmed("description", 1, 2000)
                                                          : f.text("description", 2000);
    e.private_note = f.text("privateNote", 4000);
    e.started_at = f.timestamp("startedAt");
    e.ended_at = f.timestamp("endedAt");
    e.billable = f.boolean_or("billable", true);
    // Tested for presence first, so an absent override leaves the field at its default instead of
    // failing the money read.
    if (f.has("rateOverride")) e.rate_override = f.money("rateOverride");
    e.acknowledge_overlap = f.boolean_or("acknowledgeOverlap", false);
    return e;
}

}  // namespace

Outcome<entries::NewEntry> decode_new_entry(const Json& body) {
    Fields f(body);
    auto entry = read_new_entry(f, Description::Optional);
    KES_CHECK(f);
    return entry;
}

Outcome<SessionApproval> decode_session_approval(const Json& body) {
    Fields f(body);
    SessionApproval approval;
    approval.version = f.integer("version", 1, INT64_MAX);
    approval.entry = read_new_entry(f, Description::Required);
    // Set by the server and never read from the body, because approving is itself the review.
    approval.entry.reviewed = true;
    KES_CHECK(f);
    return approval;
}

}  // namespace kes::server
