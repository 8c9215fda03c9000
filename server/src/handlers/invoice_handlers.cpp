// Routes of invoice drafts: create, read (also as a PDF), revise, mark for review, void.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/billing_replies.h"
#include "services/invoice_documents.h"
#include "services/invoices.h"

namespace kes::server {
namespace {

// POST /api/v1/invoices
Outcome<invoices::DraftRequest> decode_invoice_draft(const Json& body) {
    Fields f(body);
    // Called for its check alone: the result is dropped, and the request passed to the service
    // carries no currency.
    f.currency();
    invoices::DraftRequest request;
    request.client_id = f.uuid("clientId");
    // Each source list has its own cap, 500 for time entries and 50 for the others. The final
    // argument is false for all four, so this decoder adds no rule that at least one source be
    // chosen.
    request.time_entry_ids = f.uuid_list("timeEntryIds", 500, false);
    request.milestone_ids = f.uuid_list("milestoneIds", 50, false);
    request.period_ids = f.uuid_list("periodIds", 50, false);
    request.bucket_ids = f.uuid_list("bucketIds", 50, false);
    const auto group_by = f.one_of_or("groupBy", {"project", "task", "date"}, "project");
    KES_CHECK(f);
    // Parsing waits until after the check, when group_by is one of the three listed words or the
    // default. The fallback to Project matches the default "project" above.
    request.group_by = billing::parse_group_by(group_by).value_or(billing::GroupBy::Project);
    return request;
}

// PATCH /api/v1/invoices/{id}; `lines` holds 1 to 500 of {id, description}.
Outcome<invoices::Revision> decode_invoice_revision(const Json& body) {
    Fields f(body);
    invoices::Revision r;
    r.revision = f.integer("revision", 1, INT64_MAX);
    // Presence is tested apart from content: an empty memo is a valid way to blank it, but leaving
    // the key out is an error.
    if (f.ok() && !f.has("memo")) f.fail("Memo is required; send an empty memo to leave it blank.");
    r.memo = f.text("memo", 4000);
    r.due_at = f.optional_timestamp("dueAt");
    r.po_reference = f.text("poReference", 120);
    // Omitted fields are not "unchanged": without discount and taxBps the revision carries 0 for
    // both, so a client that wants to keep values must send them again.
    r.discount = f.money_or("discount", 0);
    r.tax_bps = f.integer_or("taxBps", 0, 10'000, 0);
    const auto lines = body.find("lines");
    // The order of these tests matters, because the iterator may be used only after it is known
    // not to be the end.
    if (lines == body.end() || !lines->is_array() || lines->empty() || lines->size() > 500) {
        f.fail("Lines must hold 1 to 500 lines.");
    } else {
        for (const auto& item : *lines) {
            Fields line(item);
            invoices::LineText text;
            text.id = line.uuid("id");
            text.description = line.trimmed("description", 1, 2000);
            // A bad line leaves the decoder at once, so its error is the one reported even if f
            // already holds a failure from the fields above; f itself is checked after the loop.
            KES_CHECK(line);
            r.lines.push_back(std::move(text));
        }
    }
    KES_CHECK(f);
    return r;
}

// Serves the GET route and also ends patch_invoice, so a revision is answered with the same shape
// as a read. Both routes carry the invoice id as their first path parameter, which this relies on.
Outcome<Reply> detail_reply(RequestContext& ctx) {
    const auto detail = invoices::detail(ctx.db, ctx.workspace(), ctx.param(0));
    if (!detail) return std::unexpected(detail.error());
    return json_reply(invoice_detail_json(*detail));
}

Outcome<Reply> invoice_pdf(RequestContext& ctx) {
    auto document = invoice_documents::owner_pdf(ctx.db, ctx.workspace(), ctx.param(0));
    if (!document) return std::unexpected(document.error());
    return download_reply(std::move(document->bytes), "application/pdf", document->file_name);
}

Outcome<Reply> create_invoice(RequestContext& ctx) {
    const auto request = decode_invoice_draft(ctx.body);
    if (!request) return std::unexpected(request.error());
    return created_or(invoices::create_draft(ctx.db, ctx.workspace(), *request, ctx.now));
}

Outcome<Reply> patch_invoice(RequestContext& ctx) {
    const auto revision = decode_invoice_revision(ctx.body);
    if (!revision) return std::unexpected(revision.error());
    // The revise outcome is tested only for failure; the reply after success comes from a fresh
    // read, so it shows the stored invoice instead of echoing the request.
    if (auto ok = invoices::revise(ctx.db, ctx.workspace(), ctx.param(0), *revision, ctx.now); !ok) {
        return std::unexpected(ok.error());
    }
    return detail_reply(ctx);
}

Outcome<Reply> review_invoice(RequestContext& ctx) {
    return ok_or(invoices::mark_for_review(ctx.db, ctx.workspace(), ctx.param(0), ctx.now));
}

Outcome<Reply> void_invoice(RequestContext& ctx) {
    return ok_or(invoices::void_draft(ctx.db, ctx.workspace(), ctx.param(0), ctx.now));
}

}  // namespace

void add_invoice_routes(Router& r) {
    // Local storage only, so each change commits with its idempotency record.
    const auto local = [&r](Route route) {
        // Set on the copy before it is moved to the router; the read and PDF routes are added
        // without it.
        route.one_transaction = true;
        r.add(std::move(route));
    };
    local({"POST", "/api/v1/invoices", Access::Workspace, Scope::Financial, create_invoice});
    r.add({"GET", "/api/v1/invoices/{id}", Access::Workspace, Scope::Financial, detail_reply});
    r.add({"GET", "/api/v1/invoices/{id}/pdf", Access::Workspace, Scope::Financial, invoice_pdf});
    local({"PATCH", "/api/v1/invoices/{id}", Access::Workspace, Scope::Financial, patch_invoice});
    local({"POST", "/api/v1/invoices/{id}/review", Access::Workspace, Scope::Financial, review_invoice});
    local({"POST", "/api/v1/invoices/{id}/void", Access::Workspace, Scope::Financial, void_invoice});
}

}  // namespace kes::server
