/*
 * Fetches an export as text through the client, after checking its kind against export_kinds, so
 * that only listed kinds become part of the request path.
 */
#include "kes/csv_export.h"

#include <algorithm>

namespace kes {

bool is_export_kind(std::string_view kind) noexcept {
    return std::ranges::find(export_kinds, kind) != export_kinds.end();
}

std::string export_file_name(std::string_view kind) {
    return "kestrum-" + std::string(kind) + ".csv";
}

Result<std::string> fetch_export(const Client& client, std::string_view kind) {
    if (!is_export_kind(kind)) return fail("Unsupported export");
    return client.request_text("GET", "/api/v1/exports/" + std::string(kind));
}

}  // namespace kes
