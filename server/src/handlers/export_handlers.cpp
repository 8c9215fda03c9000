// Routes of the CSV exports.

#include "handlers/reply.h"
#include "handlers/routes.h"
#include "services/exports.h"

namespace kes::server {
namespace {

// Renders the export named in the path and sends it as a CSV download; an unknown kind gets a
// not-found reply before the file name is built from it.
Outcome<Reply> export_csv(RequestContext& ctx) {
    const std::string& kind = ctx.param(0);
    auto csv = exports::render(ctx.db, ctx.workspace(), kind);
    if (!csv) return not_found("There is no export of that kind.");
    return download_reply(std::move(*csv), "text/csv; charset=utf-8", "kestrum-" + kind + ".csv");
}

}  // namespace

void add_export_routes(Router& r) {
    r.add({"GET", "/api/v1/exports/{kind}", Access::Workspace, Scope::Financial, export_csv});
}

}  // namespace kes::server
