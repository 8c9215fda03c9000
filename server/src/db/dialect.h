#pragma once
// The few pieces of SQL that only SQLite speaks, written once here so that a
// second engine gives its own form in this one place. Every other statement of
// the storage layer is SQL that both engines read alike.

#include <span>
#include <string>
#include <string_view>

namespace kes::server::db {

// A list of ids bound to one placeholder (SQLite: a JSON array read by
// json_each), so a request of thousands of ids is one statement, not one per id.
struct IdList {
    std::span<const std::string> ids;
};

namespace dialect {

// "<column> IN (…)" over the IdList bound in its place. The planner cannot size
// such a list, so a statement using it marks its other filters unindexed.
[[nodiscard]] std::string in_id_list(std::string_view column);

// `column` kept out of the planner's choice of index (SQLite reads a unary plus
// so), where the other bound of a range is the one to walk.
[[nodiscard]] std::string unindexed(std::string_view column);

// The JSON text an IdList is bound as.
[[nodiscard]] std::string id_list_text(const IdList& list);

// Run on every new connection: write-ahead log, foreign keys, a sync level and
// a page cache of up to 8 MB (SQLite's default is 2 MB), so a workspace's lists
// stay cached instead of being read from the file per request.
inline constexpr std::string_view kConnectionSetup =
    "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8000;";

// One integer that moves whenever another connection or process commits.
inline constexpr std::string_view kDataVersionQuery = "PRAGMA data_version";

}  // namespace dialect
}  // namespace kes::server::db
