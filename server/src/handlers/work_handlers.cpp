// Routes of clients, projects, tasks and time entries.

#include "handlers/entry_body.h"
#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/entries.h"
#include "services/work.h"

namespace kes::server {
namespace {

// POST /api/v1/clients, PATCH /api/v1/clients/{id}
Outcome<work::ClientFields> decode_client(const Json& body) {
    Fields f(body);
    f.currency();
    work::ClientFields fields;
    auto& c = fields.client;
    c.name = f.trimmed("name", 1, 120);
    c.email = f.email("email");
    c.address = f.text("address", 2000);
    c.default_rate = f.nullish_money("defaultRate");
    // Kept beside the client, not in it, so the service receives the terms as a separate value.
    fields.payment_terms = f.nullish_integer("paymentTerms", 0, 365);
    c.color = f.color_or("color", "#9fab9a");
    KES_CHECK(f);
    return fields;
}

// POST /api/v1/projects
Outcome<Project> decode_new_project(const Json& body) {
    Fields f(body);
    f.currency();
    Project p;
    p.client_id = f.uuid("clientId");
    p.name = f.trimmed("name", 1, 120);
    p.description = f.text("description", 2000);
    p.model = f.word<BillingModel>("model");
    p.rate = f.nullish_money("rate");
    // A new project without a fee gets 0, while an edit without one leaves the fee unset (see
    // decode_project_edit).
    p.fee = f.money_or("fee", 0);
    // The upper bound is 2^40 = 1,099,511,627,776 seconds. The 64-bit 1 is needed because shifting
    // a 32-bit int by 40 is undefined. The lower bound of 1 means an estimate of 0 is refused; no
    // estimate is sent as null or left out.
    p.estimate_seconds = f.nullish_integer("estimateSeconds", 1, std::int64_t{1} << 40);
    p.cost_rate = f.nullish_money("costRate");
    p.target_rate = f.nullish_money("targetRate");
    p.color = f.color_or("color", "#b6ac86");
    KES_CHECK(f);
    return p;
}

// PATCH /api/v1/projects/{id}
Outcome<ProjectStatus> decode_project_status(const Json& body) {
    Fields f(body);
    const auto status = f.word<ProjectStatus>("status");
    KES_CHECK(f);
    return status;
}

// PATCH /api/v1/projects/{id} from the project dialog (a body without `status`)
Outcome<work::ProjectEdit> decode_project_edit(const Json& body) {
    Fields f(body);
    f.currency();
    work::ProjectEdit edit;
    // These four fields are read whether or not the body has them, so the dialog has to send their
    // current values, not just the changed ones.
    edit.name = f.trimmed("name", 1, 120);
    edit.description = f.text("description", 2000);
    edit.rate = f.nullish_money("rate");
    edit.estimate_seconds = f.nullish_integer("estimateSeconds", 1, std::int64_t{1} << 40);
    // Model and fee are read only when their key is present. Without the `has` test, an edit that
    // leaves them out could not be told from one that sets them.
    if (f.has("model")) edit.model = f.word<BillingModel>("model");
    if (f.has("fee")) edit.fee = f.money("fee");
    KES_CHECK(f);
    return edit;
}

// POST /api/v1/tasks
Outcome<work::NewTask> decode_new_task(const Json& body) {
    Fields f(body);
    work::NewTask task;
    task.project_id = f.uuid("projectId");
    task.title = f.trimmed("title", 1, 200);
    KES_CHECK(f);
    return task;
}

// PATCH /api/v1/tasks/{id}
Outcome<bool> decode_task_completed(const Json& body) {
    Fields f(body);
    const bool completed = f.boolean("completed");
    KES_CHECK(f);
    return completed;
}

// PATCH /api/v1/entries/{id}
Outcome<entries::EntryChange> decode_entry_change(const Json& body) {
    Fields f(body);
    entries::EntryChange c;
    // Any non-negative version is accepted as well formed; whether it still matches the stored
    // entry is for the service to decide.
    c.version = f.integer("version", 0, INT64_MAX);
    c.description = f.optional_text("description", 2000);
    c.reviewed = f.optional_boolean("reviewed");
    // The JSON key is `delete`, a reserved word in C++, hence the different member name. Leaving
    // it out means the entry is kept.
    c.remove = f.boolean_or("delete", false);
    if (f.has("overageDecision")) c.overage_decision = f.word<OverageDecision>("overageDecision");
    // A split must take at least one second. Only the lower bound is checked here, because the
    // length of the entry is not known to the decoder.
    c.split_seconds = f.nullish_integer("splitSeconds", 1, INT64_MAX);
    c.started_at = f.optional_timestamp("startedAt");
    c.ended_at = f.optional_timestamp("endedAt");
    c.billable = f.optional_boolean("billable");
    // Defaults to false, so an overlap counts as acknowledged only when the body says so.
    c.acknowledge_overlap = f.boolean_or("acknowledgeOverlap", false);
    KES_CHECK(f);
    return c;
}

// POST /api/v1/entries/review; `entries` holds 1 to 500 of {id, version}.
Outcome<std::vector<entries::SeenEntry>> decode_bulk_review(const Json& body) {
    Fields f(body);
    std::vector<entries::SeenEntry> seen;
    const auto list = body.find("entries");
    // The order matters: the iterator is compared with end() before it is dereferenced, and the
    // size is asked only of an array. 500 entries pass, 501 do not.
    if (list == body.end() || !list->is_array() || list->empty() || list->size() > 500) {
        f.fail("Entries must hold 1 to 500 entries.");
    } else {
        for (const auto& item : *list) {
            // Each item has its own Fields, so its failures are not seen by `f` and must be
            // checked inside the loop. The first bad item ends the decoding: with three items and
            // a bad second one, the third is not read and no entry reaches the service.
            Fields one(item);
            entries::SeenEntry entry;
            entry.id = one.uuid("id");
            entry.version = one.integer("version", 0, INT64_MAX);
            KES_CHECK(one);
            seen.push_back(std::move(entry));
        }
    }
    // Reports the list failure noted above; after a complete loop there is nothing left to report.
    KES_CHECK(f);
    return seen;
}

Outcome<Reply> create_client(RequestContext& ctx) {
    const auto client = decode_client(ctx.body);
    if (!client) return std::unexpected(client.error());
    return created_or(work::create_client(ctx.db, ctx.workspace(), *client, ctx.now));
}

// Uses the same decoder as creation, so a PATCH carries the whole client instead of merging. A
// body without `color`, for example, passes on the default colour, not the one stored.
Outcome<Reply> patch_client(RequestContext& ctx) {
    const auto client = decode_client(ctx.body);
    if (!client) return std::unexpected(client.error());
    return ok_or(work::update_client(ctx.db, ctx.workspace(), ctx.param(0), *client));
}

// Takes everything from the path and ignores the body, so there is nothing to decode.
Outcome<Reply> archive_client(RequestContext& ctx) {
    return ok_or(work::archive_client(ctx.db, ctx.workspace(), ctx.param(0), ctx.now));
}

Outcome<Reply> create_project(RequestContext& ctx) {
    const auto project = decode_new_project(ctx.body);
    if (!project) return std::unexpected(project.error());
    return created_or(work::create_project(ctx.db, ctx.workspace(), *project, ctx.now));
}

// One route serves two kinds of change, told apart by the `status` key alone. A body with both
// `status` and `name` changes only the status, and its other keys are not read.
Outcome<Reply> patch_project(RequestContext& ctx) {
    if (!Fields(ctx.body).has("status")) {
        const auto edit = decode_project_edit(ctx.body);
        if (!edit) return std::unexpected(edit.error());
        return ok_or(work::update_project(ctx.db, ctx.workspace(), ctx.param(0), *edit, ctx.now));
    }
    const auto status = decode_project_status(ctx.body);
    if (!status) return std::unexpected(status.error());
    return ok_or(work::set_project_status(ctx.db, ctx.workspace(), ctx.param(0), *status));
}

// Answers with the service's own result under `reviewed`, so it builds the reply itself instead of
// using ok_or.
Outcome<Reply> review_entries(RequestContext& ctx) {
    const auto seen = decode_bulk_review(ctx.body);
    if (!seen) return std::unexpected(seen.error());
    const auto reviewed = entries::review_all(ctx.db, ctx.workspace(), *seen);
    if (!reviewed) return std::unexpected(reviewed.error());
    return json_reply({{"ok", true}, {"reviewed", *reviewed}});
}

Outcome<Reply> create_task(RequestContext& ctx) {
    const auto task = decode_new_task(ctx.body);
    if (!task) return std::unexpected(task.error());
    return created_or(work::create_task(ctx.db, ctx.workspace(), *task, ctx.now));
}

Outcome<Reply> patch_task(RequestContext& ctx) {
    const auto completed = decode_task_completed(ctx.body);
    // Tests whether decoding succeeded, not the decoded value: `completed: false` is a valid
    // request that passes here and reaches the service as `*completed`. Testing `*completed`
    // instead would make it impossible to reopen a task.
    if (!completed) return std::unexpected(completed.error());
    return ok_or(work::set_task_completed(ctx.db, ctx.workspace(), ctx.param(0), *completed, ctx.now));
}

// The decoder comes from entry_body.h, unlike the other decoders used here.
Outcome<Reply> create_entry(RequestContext& ctx) {
    const auto entry = decode_new_entry(ctx.body);
    if (!entry) return std::unexpected(entry.error());
    return created_or(entries::create(ctx.db, ctx.workspace(), *entry, ctx.now));
}

Outcome<Reply> patch_entry(RequestContext& ctx) {
    const auto change = decode_entry_change(ctx.body);
    if (!change) return std::unexpected(change.error());
    const auto result = entries::change(ctx.db, ctx.workspace(), ctx.param(0), *change, ctx.now);
    if (!result) return std::unexpected(result.error());
    Json body = {{"ok", true}};
    // The id is added only when the change produced a new entry, so callers must treat it as
    // optional. The entry that was changed is already named by the path.
    if (result->new_entry_id) body["id"] = *result->new_entry_id;
    return json_reply(std::move(body));
}

}  // namespace

void add_work_routes(Router& r) {
    // Local storage only, so each change commits with its idempotency record.
    const auto local = [&r](Route route) {
        // Set in one place so that no route below can miss it. Handlers added through `local` must
        // not call out over the network, because they run while the write transaction is open.
        route.one_transaction = true;
        r.add(std::move(route));
    };
    local({"POST", "/api/v1/clients", Access::Workspace, Scope::Write, create_client});
    local({"PATCH", "/api/v1/clients/{id}", Access::Workspace, Scope::Write, patch_client});
    local({"POST", "/api/v1/clients/{id}/archive", Access::Workspace, Scope::Write, archive_client});
    local({"POST", "/api/v1/projects", Access::Workspace, Scope::Write, create_project});
    // Needs one entry for both project bodies, since patch_project picks the decoder itself.
    local({"PATCH", "/api/v1/projects/{id}", Access::Workspace, Scope::Write, patch_project});
    local({"POST", "/api/v1/tasks", Access::Workspace, Scope::Write, create_task});
    local({"PATCH", "/api/v1/tasks/{id}", Access::Workspace, Scope::Write, patch_task});
    local({"POST", "/api/v1/entries", Access::Workspace, Scope::Write, create_entry});
    local({"PATCH", "/api/v1/entries/{id}", Access::Workspace, Scope::Write, patch_entry});
    // Shares its shape with `/entries/{id}`, but that pattern is registered for PATCH and this one
    // for POST, so they do not compete.
    local({"POST", "/api/v1/entries/review", Access::Workspace, Scope::Write, review_entries});
}

}  // namespace kes::server
