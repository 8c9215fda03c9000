#pragma once
// CSV exports produced by the workspace server. Blocking: call from a worker.

#include <array>
#include <string>
#include <string_view>

#include "kes/client.h"
#include "kes/result.h"

namespace kes {

inline constexpr std::array<std::string_view, 6> export_kinds = {
    "time", "lines", "invoices", "payments", "retainers", "adjustments"};

// True for one of `export_kinds`, compared exactly.
[[nodiscard]] bool is_export_kind(std::string_view kind) noexcept;

// The suggested file name of an export: "kestrum-<kind>.csv".
[[nodiscard]] std::string export_file_name(std::string_view kind);

// Fetches the CSV text of `kind`: "Unsupported export" for an unknown kind
// (nothing is sent), else the request's text or its error unchanged.
[[nodiscard]] Result<std::string> fetch_export(const Client& client, std::string_view kind);

}  // namespace kes
