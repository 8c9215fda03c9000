// Routes of invoice drafts: create, read, revise, mark for review, void.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "http/fields.h"
#include "services/invoices.h"

namespace kes::server {
namespace {

Json party_json(const store::PartySnapshot& party) {
    return {{"name", party.name}, {"email", party.email}, {"address", party.address}};
}

template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json detail_json(const invoices::InvoiceDetail& d) {
    const auto& i = d.invoice;
    Json invoice = {{"id", i.id},
                    {"number", invoices::display_number(i)},
                    {"revision", i.revision},
                    {"client_id", i.client_id},
                    {"client_name", i.client.name},
                    {"issuance_state", i.issuance_state},
                    {"approval_state", i.approval_state},
                    {"collection_state", i.collection_state},
                    {"due_at", format_timestamp(i.due_at)},
                    {"created_at", format_timestamp(i.created_at)},
                    {"total", i.total},
                    {"provider", i.provider},
                    {"provider_url", or_null(i.provider_url)},
                    {"provider_pdf", or_null(i.provider_pdf)},
                    {"memo", i.memo},
                    {"po_reference", i.po_reference},
                    {"group_by", i.group_by},
                    {"subtotal", i.subtotal},
                    {"discount", i.discount},
                    {"tax", i.tax},
                    {"tax_bps", i.tax_bps},
                    {"paid_amount", i.paid_amount},
                    {"business_snapshot", party_json(i.business)},
                    {"client_snapshot", party_json(i.client)}};
    Json lines = Json::array();
    for (const auto& l : d.lines) {
        lines.push_back({{"id", l.id},
                         {"description", l.description},
                         {"service_start", l.service_start},
                         {"service_end", or_null(l.service_end)},
                         {"source_kind", l.source_kind},
                         {"quantity_seconds", l.quantity_seconds},
                         {"amount", l.amount}});
    }
    Json sources = Json::array();
    for (const auto& s : d.sources) {
        Json source = {{"id", s.id},
                       {"line_id", s.line_id},
                       {"kind", s.kind},
                       {"description", or_null(s.description)},
                       {s.kind == "time" ? "time_entry_id" : s.kind + "_id", s.source_id},
                       {"amount", s.amount}};
        if (s.kind == "time") {
            source["actual_seconds"] = s.actual_seconds.value_or(0);
            source["billed_seconds"] = s.billed_seconds.value_or(0);
            source["rate"] = s.rate.value_or(0);
        }
        sources.push_back(std::move(source));
    }
    Json timeline = Json::array();
    for (const auto& e : d.timeline) {
        timeline.push_back({{"action", e.action}, {"revision", e.revision}, {"created_at", format_timestamp(e.created_at)}});
    }
    return {{"invoice", std::move(invoice)},
            {"lines", std::move(lines)},
            {"sources", std::move(sources)},
            {"timeline", std::move(timeline)},
            {"profile", nullptr},
            {"operations", Json::array()}};
}

Outcome<Reply> detail_reply(RequestContext& ctx) {
    auto d = invoices::detail(ctx.db, ctx.workspace(), ctx.param(0));
    if (!d) return std::unexpected(d.error());
    return json_reply(detail_json(*d));
}

Outcome<Reply> create_invoice(RequestContext& ctx) {
    Fields f(ctx.body);
    f.currency();
    invoices::DraftRequest request;
    request.client_id = f.uuid("clientId");
    request.time_entry_ids = f.uuid_list("timeEntryIds", 500, false);
    request.milestone_ids = f.uuid_list("milestoneIds", 50, false);
    request.period_ids = f.uuid_list("periodIds", 50, false);
    request.bucket_ids = f.uuid_list("bucketIds", 50, false);
    request.group_by = *billing::parse_group_by(f.one_of_or("groupBy", {"project", "task", "date"}, "project"));
    KES_CHECK(f);
    return created_or(invoices::create_draft(ctx.db, ctx.workspace(), request, ctx.now));
}

// `lines`: 1 to 500 of {id, description}.
std::vector<invoices::LineText> read_lines(Fields& f, const Json& body) {
    std::vector<invoices::LineText> lines;
    const auto found = body.find("lines");
    if (found == body.end() || !found->is_array() || found->empty() || found->size() > 500) {
        f.fail("Lines must hold 1 to 500 lines.");
        return lines;
    }
    for (const auto& item : *found) {
        Fields line(item);
        invoices::LineText text;
        text.id = line.uuid("id");
        text.description = line.trimmed("description", 1, 2000);
        if (auto ok = line.check(); !ok) {
            f.fail(ok.error().message);
            return {};
        }
        lines.push_back(std::move(text));
    }
    return lines;
}

Outcome<Reply> patch_invoice(RequestContext& ctx) {
    Fields f(ctx.body);
    invoices::Revision r;
    r.revision = f.integer("revision", 1, INT64_MAX);
    if (!f.has("memo")) f.fail("Memo is required; send an empty memo to leave it blank.");
    r.memo = f.text("memo", 4000);
    r.due_at = f.optional_timestamp("dueAt");
    r.po_reference = f.text("poReference", 120);
    r.discount = f.money_or("discount", 0);
    r.tax_bps = f.integer_or("taxBps", 0, 10'000, 0);
    r.lines = read_lines(f, ctx.body);
    KES_CHECK(f);
    if (auto ok = invoices::revise(ctx.db, ctx.workspace(), ctx.param(0), r, ctx.now); !ok) {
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
        route.one_transaction = true;
        r.add(std::move(route));
    };
    local({"POST", "/api/v1/invoices", Access::Workspace, Scope::Financial, create_invoice});
    r.add({"GET", "/api/v1/invoices/{id}", Access::Workspace, Scope::Financial, detail_reply});
    local({"PATCH", "/api/v1/invoices/{id}", Access::Workspace, Scope::Financial, patch_invoice});
    local({"POST", "/api/v1/invoices/{id}/review", Access::Workspace, Scope::Financial, review_invoice});
    local({"POST", "/api/v1/invoices/{id}/void", Access::Workspace, Scope::Financial, void_invoice});
}

}  // namespace kes::server
