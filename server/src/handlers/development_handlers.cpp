// Routes of repositories, development sessions and commit context.

#include "handlers/entry_body.h"
#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/branch_rules.h"
#include "services/development.h"

namespace kes::server {
namespace {

// Requests about repositories, development sessions and commits are decoded from JSON into service
// types, passed to the development service with the workspace, and answered with its result.
// Bodies that carry lists are read in two levels: an outer Fields for the request and a fresh one
// for each item, whose first failure is copied to the outer one and ends the loop. The final
// KES_CHECK then rejects the whole request, so a partly read list does not reach a service. These
// limits cap the list lengths before any item is decoded.
constexpr std::size_t kMaxRules = 100;
constexpr std::size_t kMaxEvidence = 500;
constexpr std::size_t kMaxCommits = 100;

// Reads a list field of at most `max` objects, failing the fields otherwise.
const Json* object_list(Fields& f, const Json& body, const char* name, std::size_t max) {
    // Null is returned exactly when a failure has been recorded on f, so callers can skip their
    // loop on null and leave the reporting to their final check. An empty list is accepted and
    // gives a non-null pointer to an empty array.
    const auto it = body.find(name);
    if (it == body.end() || !it->is_array()) {
        f.fail(field_label(name) + " must be a list.");
        return nullptr;
    }
    if (it->size() > max) {
        f.fail(field_label(name) + " can hold at most " + std::to_string(max) + " items.");
        return nullptr;
    }
    // Checking all items first lets callers build a Fields on each one knowing it is an object.
    for (const auto& item : *it) {
        if (!item.is_object()) {
            f.fail(field_label(name) + " must hold objects.");
            return nullptr;
        }
    }
    // The pointer refers into body, not to a copy, so it is usable only while body lives and is
    // not changed.
    return &*it;
}

// Accepts 7 to 64 characters from 0-9 and a-f. For example "abc1234" passes, "abc123" is one too
// short, and "ABC1234" fails because upper case is not folded.
bool is_commit_ref(const std::string& ref) {
    if (ref.size() < 7 || ref.size() > 64) return false;
    for (char c : ref) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

// The identity rule of repositories and commit context.
void check_identity(Fields& f, const std::string& identity) {
    // The rule is tested only while f has no failure, so an identity that could not be read gets
    // its own message rather than this one.
    if (f.ok() && !development::is_identity(identity)) {
        f.fail("Identity must be owner/name using letters, digits, \"_\", \".\" and \"-\".");
    }
}

// POST /api/v1/repositories
Outcome<development::NewRepository> decode_new_repository(const Json& body) {
    Fields f(body);
    development::NewRepository r;
    r.project_id = f.nullish_uuid("projectId");
    r.identity = f.text("identity", 250);
    check_identity(f, r.identity);
    r.alias = f.text("alias", 120);
    KES_CHECK(f);
    return r;
}

// PATCH /api/v1/repositories/{id}
Outcome<development::RepositorySettings> decode_repository_settings(const Json& body) {
    Fields f(body);
    development::RepositorySettings s;
    // The key must be present even when its value is null, because nullish_uuid alone would not
    // tell a forgotten project from one cleared on purpose. The taskId below has no such demand.
    if (!f.has("projectId")) f.fail("Project must be a project or null.");
    s.project_id = f.nullish_uuid("projectId");
    s.task_id = f.nullish_uuid("taskId");
    s.billable = f.boolean("billable");
    s.tracking_enabled = f.boolean("trackingEnabled");
    s.version = f.integer("version", 1, INT64_MAX);
    // The rules are looked at only if the scalar fields were good; otherwise the pointer is null,
    // the loop is skipped and the earlier failure stands. A missing list is a failure too, so
    // clearing the rules takes an empty list.
    if (const Json* rules = f.ok() ? object_list(f, body, "rules", kMaxRules) : nullptr) {
        for (const auto& item : *rules) {
            // Each rule gets its own Fields because its keys, such as projectId and billable,
            // repeat names used by the outer body.
            Fields rf(item);
            BranchRule rule;
            rule.pattern = rf.trimmed("pattern", 1, 120);
            if (rf.ok() && !is_rule_pattern(rule.pattern)) {
                rf.fail("Branch rule patterns use only letters, digits, \"_\", \".\", \"/\", \"*\", \"?\" and \"-\".");
            }
            if (!rf.has("projectId")) rf.fail("Each branch rule needs a project or null.");
            rule.project_id = rf.nullish_uuid("projectId");
            rule.task_id = rf.nullish_uuid("taskId");
            rule.billable = rf.boolean("billable");
            // The rule's error is carried to f by hand and the loop stops. Returning the settings
            // here would let a shortened rule list through; the check after the loop turns the
            // failure into the result instead.
            if (auto ok = rf.check(); !ok) {
                f.fail(ok.error().message);
                break;
            }
            s.rules.push_back(std::move(rule));
        }
    }
    KES_CHECK(f);
    return s;
}

// POST /api/v1/development-sessions
Outcome<development::NewSession> decode_new_session(const Json& body) {
    Fields f(body);
    development::NewSession s;
    s.local_id = f.uuid("id");
    s.repository_id = f.uuid("repositoryId");
    s.branch = f.text("branch", 120);
    s.started_at = f.timestamp("startedAt");
    s.ended_at = f.timestamp("endedAt");
    s.inferred_seconds = f.integer("inferredSeconds", 0, 604800);
    // When mergeSeconds is left out it becomes 300; a value that is given must lie between 30 and
    // 7200.
    s.merge_seconds = f.integer_or("mergeSeconds", 30, 7200, 300);
    if (const Json* evidence = f.ok() ? object_list(f, body, "evidence", kMaxEvidence) : nullptr) {
        for (const auto& item : *evidence) {
            Fields ef(item);
            Evidence e;
            e.at = ef.timestamp("at");
            e.kind = ef.word<EvidenceKind>("kind");
            e.detail = ef.text("detail", 250);
            if (auto ok = ef.check(); !ok) {
                // The prefix tells the sender that the fault lies in a list item, since an item's
                // message names only its own field.
                f.fail("Evidence: " + ok.error().message);
                break;
            }
            s.evidence.push_back(std::move(e));
        }
    }
    KES_CHECK(f);
    return s;
}

// PATCH /api/v1/development-sessions/{id}
Outcome<development::SessionAction> decode_session_action(const Json& body) {
    Fields f(body);
    development::SessionAction a;
    a.version = f.integer("version", 1, INT64_MAX);
    // The action word decides which further fields are read: an edit reads six, a split one, a
    // merge two, while discard and delete read none beyond version and action.
    switch (f.word<SessionActionKind>("action")) {
        case SessionActionKind::Edit: {
            EditSession edit;
            edit.started_at = f.optional_timestamp("startedAt");
            // The duration may be left out or null, but a given one must be at least 60 seconds,
            // whereas a newly received session may report 0.
            edit.duration_seconds = f.nullish_integer("durationSeconds", 60, 604800);
            edit.project_id = f.nullish_uuid("projectId");
            edit.task_id = f.nullish_uuid("taskId");
            // An edit that omits billable is decoded as billable, not as leaving the old value
            // alone.
            edit.billable = f.boolean_or("billable", true);
            edit.description = f.text("description", 2000);
            a.change = std::move(edit);
            break;
        }
        case SessionActionKind::Discard: a.change = DiscardSession{}; break;
        // If splitAt is bad, the change is still assigned, but f has recorded the failure and the
        // check after the switch keeps the action from being returned.
        case SessionActionKind::Split: a.change = SplitSession{f.timestamp("splitAt")}; break;
        case SessionActionKind::Merge:
            // A merge names two sessions: the one in the path, guarded by version, and this other
            // one, which brings its own version. Braced initialisation evaluates left to right, so
            // otherId is read before otherVersion.
            a.change = MergeSession{f.uuid("otherId"), f.integer("otherVersion", 1, INT64_MAX)};
            break;
        case SessionActionKind::Delete: a.change = DeleteSession{}; break;
    }
    KES_CHECK(f);
    return a;
}

// POST /api/v1/activity
Outcome<development::CommitContext> decode_commit_context(const Json& body) {
    Fields f(body);
    development::CommitContext context;
    context.identity = f.text("identity", 250);
    check_identity(f, context.identity);
    if (const Json* list = f.ok() ? object_list(f, body, "commits", kMaxCommits) : nullptr) {
        for (const auto& item : *list) {
            Fields cf(item);
            development::Commit c;
            c.ref = cf.text("ref", 64);
            // The format is tested only on a ref that was read as text, so a missing ref keeps its
            // own message.
            if (cf.ok() && !is_commit_ref(c.ref)) cf.fail("Commit refs are 7 to 64 lower-case hexadecimal digits.");
            c.occurred_at = cf.timestamp("occurredAt");
            c.subject = cf.optional_text("subject", 250);
            c.branch = cf.optional_text("branch", 120);
            if (auto ok = cf.check(); !ok) {
                f.fail(ok.error().message);
                break;
            }
            context.commits.push_back(std::move(c));
        }
    }
    KES_CHECK(f);
    return context;
}

Outcome<Reply> list_repositories(RequestContext& ctx) {
    return json_reply(development::list_repositories(ctx.db, ctx.workspace()));
}

Outcome<Reply> create_repository(RequestContext& ctx) {
    const auto repository = decode_new_repository(ctx.body);
    if (!repository) return std::unexpected(repository.error());
    return created_or(development::link_repository(ctx.db, ctx.workspace(), *repository, ctx.now));
}

Outcome<Reply> patch_repository(RequestContext& ctx) {
    const auto settings = decode_repository_settings(ctx.body);
    if (!settings) return std::unexpected(settings.error());
    return ok_or(development::configure_repository(ctx.db, ctx.workspace(), ctx.param(0), *settings));
}

Outcome<Reply> list_sessions(RequestContext& ctx) {
    return json_reply(development::list_sessions(ctx.db, ctx.workspace()));
}

Outcome<Reply> create_session(RequestContext& ctx) {
    const auto session = decode_new_session(ctx.body);
    if (!session) return std::unexpected(session.error());
    return created_or(development::receive_session(ctx.db, ctx.workspace(), *session, ctx.now));
}

Outcome<Reply> approve_session(RequestContext& ctx) {
    // Decoding is shared with the entry form through entry_body.h; the approval adds the session
    // version, which is passed on separately from the entry.
    const auto approval = decode_session_approval(ctx.body);
    if (!approval) return std::unexpected(approval.error());
    const auto entry_id =
        development::approve(ctx.db, ctx.workspace(), ctx.param(0), approval->version, approval->entry, ctx.now);
    if (!entry_id) return std::unexpected(entry_id.error());
    // The reply gives the id of the time entry so that the caller can refer to it without another
    // request.
    return json_reply({{"ok", true}, {"time_entry_id", *entry_id}});
}

Outcome<Reply> session_action(RequestContext& ctx) {
    const auto action = decode_session_action(ctx.body);
    if (!action) return std::unexpected(action.error());
    return json_or(development::act(ctx.db, ctx.workspace(), ctx.param(0), *action, ctx.now));
}

Outcome<Reply> post_activity(RequestContext& ctx) {
    const auto context = decode_commit_context(ctx.body);
    if (!context) return std::unexpected(context.error());
    const auto added = development::ingest_commits(ctx.db, ctx.workspace(), *context, ctx.now);
    if (!added) return std::unexpected(added.error());
    return json_reply({{"ok", true}, {"suggestions", *added}});
}

}  // namespace

// Linking a repository and sending a session need only the Context scope, while configuring,
// approving and acting on sessions need Write and the lists need Read. Changing a scope here
// changes which callers can reach the handler.
void add_development_routes(Router& r) {
    r.add({"GET", "/api/v1/repositories", Access::Workspace, Scope::Read, list_repositories});
    r.add({"POST", "/api/v1/repositories", Access::Workspace, Scope::Context, create_repository});
    r.add({"PATCH", "/api/v1/repositories/{id}", Access::Workspace, Scope::Write, patch_repository});
    r.add({"GET", "/api/v1/development-sessions", Access::Workspace, Scope::Read, list_sessions});
    r.add({"POST", "/api/v1/development-sessions", Access::Workspace, Scope::Context, create_session});
    r.add({"POST", "/api/v1/development-sessions/{id}/approve", Access::Workspace, Scope::Write, approve_session});
    r.add({"PATCH", "/api/v1/development-sessions/{id}", Access::Workspace, Scope::Write, session_action});
}

void add_activity_routes(Router& r) {
    r.add({"POST", "/api/v1/activity", Access::Workspace, Scope::Context, post_activity});
}

}  // namespace kes::server
