#include "db/dialect.h"

#include "util/json_writer.h"

namespace kes::server::db::dialect {

std::string in_id_list(std::string_view column) {
    return std::string(column) + " IN (SELECT value FROM json_each(?))";
}

std::string unindexed(std::string_view column) { return "+" + std::string(column); }

std::string id_list_text(const IdList& list) {
    JsonWriter w;
    w.begin_array();
    for (const auto& id : list.ids) w.value(id);
    w.end_array();
    return w.take();
}

}  // namespace kes::server::db::dialect
