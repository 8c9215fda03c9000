#pragma once
// The few pieces of SQL the two engines speak differently, written once here
// with both forms side by side. Every other statement of the storage layer is
// SQL that both engines read alike.

#include <array>
#include <span>
#include <string>
#include <string_view>

#include "db/engine.h"

namespace kes::server::db {

// A list of ids bound to one placeholder as a JSON array, so a request of
// thousands of ids is one statement, not one per id.
struct IdList {
    std::span<const std::string> ids;
};

// A statement whose text differs by engine, built once for each.
class EngineSql {
public:
    template <class Build>
    explicit EngineSql(Build build) : texts_{build(EngineKind::sqlite), build(EngineKind::postgres)} {}
    [[nodiscard]] const std::string& operator()(EngineKind engine) const {
        return texts_[engine == EngineKind::sqlite ? 0 : 1];
    }

private:
    std::array<std::string, 2> texts_;
};

namespace dialect {

// "<column> IN (…)" over the IdList bound in its place. SQLite's planner
// cannot size such a list, so a statement using it marks its other filters
// unindexed.
[[nodiscard]] std::string in_id_list(EngineKind engine, std::string_view column);

// `column` kept out of SQLite's choice of index (it reads a unary plus so),
// where the other bound of a range is the one to walk. PostgreSQL's planner
// weighs both bounds itself.
[[nodiscard]] std::string unindexed(EngineKind engine, std::string_view column);

// The JSON text an IdList is bound as.
[[nodiscard]] std::string id_list_text(const IdList& list);

// A migration step as `engine` runs it. Steps are written with INTEGER columns,
// which SQLite keeps as 64-bit; PostgreSQL's INTEGER is 32-bit, so there every
// INTEGER column is a BIGINT (times reach year 9999, money sums are large).
[[nodiscard]] std::string migration_text(EngineKind engine, std::string_view step);

}  // namespace dialect
}  // namespace kes::server::db
