/*
 * Builds export lines cell by cell, guarding each cell first and quoting it second.
 */
#include "services/csv.h"

namespace kes::server {

std::string csv_cell(std::string_view value) {
    std::string cell;
    if (!value.empty() && (value[0] == '=' || value[0] == '+' || value[0] == '-' || value[0] == '@' ||
                           value[0] == '\t' || value[0] == '\r')) {
        cell += '\'';
    }
    cell += value;
    // The apostrophe is already in place, so it lands inside the quotes: =A1,"x" becomes
    // "'=A1,""x""". A negative number such as -5 also gets the apostrophe and becomes text.
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string quoted = "\"";
    for (char c : cell) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string csv_row(const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i > 0) line += ',';
        line += csv_cell(cells[i]);
    }
    line += "\r\n";
    return line;
}

}  // namespace kes::server
