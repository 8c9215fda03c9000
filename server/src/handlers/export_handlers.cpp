// Routes of the CSV exports.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "services/exports.h"

namespace kes::server {
namespace {

Outcome<Reply> export_csv(RequestContext& ctx) {
    db::Transaction read(ctx.db, false);
    auto csv = exports::render(ctx.db, ctx.workspace(), ctx.param(0));
    if (!csv) return not_found("There is no export of that kind.");
    Reply reply;
    reply.text = std::move(*csv);
    reply.content_type = "text/csv; charset=utf-8";
    reply.headers.emplace_back("Content-Disposition", "attachment; filename=\"kestrum-" + ctx.param(0) + ".csv\"");
    return reply;
}

}  // namespace

void add_export_routes(Router& r) {
    r.add({"GET", "/api/v1/exports/{kind}", Access::Workspace, Scope::Financial, export_csv});
}

}  // namespace kes::server
