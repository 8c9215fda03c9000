/*
 * Builds the SQL text that differs between the engines. The JSON array from id_list_text is what
 * the single placeholder in in_id_list expects, so the two belong together. migration_text
 * rewrites schema steps, which are written in SQLite's form.
 */
#include "db/dialect.h"

#include <cctype>

#include "util/json_writer.h"

namespace kes::server::db::dialect {

std::string in_id_list(EngineKind engine, std::string_view column) {
    if (engine == EngineKind::postgres) {
        return std::string(column) + " IN (SELECT json_array_elements_text(CAST(? AS json)))";
    }
    return std::string(column) + " IN (SELECT value FROM json_each(?))";
}

std::string unindexed(EngineKind engine, std::string_view column) {
    if (engine == EngineKind::postgres) return std::string(column);
    return "+" + std::string(column);
}

std::string id_list_text(const IdList& list) {
    JsonWriter w;
    w.begin_array();
    for (const auto& id : list.ids) w.value(id);
    w.end_array();
    return w.take();
}

std::string migration_text(EngineKind engine, std::string_view step) {
    if (engine == EngineKind::sqlite) return std::string(step);
    constexpr std::string_view kInteger = "INTEGER";
    const auto word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
    std::string out;
    // BIGINT is one character shorter than INTEGER, so the result never outgrows this reservation.
    out.reserve(step.size() + 64);
    for (std::size_t i = 0; i < step.size();) {
        const bool starts_word = i == 0 || !word_char(step[i - 1]);
        // A match that closes the text counts as whole: "x INTEGER" becomes "x BIGINT", while
        // "INTEGERS" stays as it is.
        const bool ends_word = i + kInteger.size() >= step.size() || !word_char(step[i + kInteger.size()]);
        if (starts_word && step.substr(i, kInteger.size()) == kInteger && ends_word) {
            out += "BIGINT";
            i += kInteger.size();
        } else {
            out += step[i++];
        }
    }
    return out;
}

}  // namespace kes::server::db::dialect
