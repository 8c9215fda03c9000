#pragma once
// The six CSV exports. Ids are the records' own, so rows stay stable across exports.

#include <optional>
#include <string>

#include "db/database.h"
#include "util/time.h"

namespace kes::server::exports {

// The CSV text of `kind`, or nullopt for an unknown kind; read in one transaction.
[[nodiscard]] std::optional<std::string> render(db::Connection& db, const std::string& ws, const std::string& kind);

}  // namespace kes::server::exports
