// Fuzzes CSV writing: a row read back by an RFC 4180 reader gives the cells
// written, each one that a spreadsheet would take as a formula marked with a
// leading apostrophe, and nothing else changed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "services/csv.h"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// Reads one CRLF-ended row; nullopt when it is not well formed or has more.
std::optional<std::vector<std::string>> read_row(const std::string& text) {
    std::vector<std::string> cells(1);
    std::size_t i = 0;
    bool quoted = false;
    bool was_quoted = false;
    while (i < text.size()) {
        const char c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cells.back() += '"';
                i += 2;
                continue;
            }
            if (c == '"') {
                quoted = false;
            } else {
                cells.back() += c;
            }
        } else if (c == '"') {
            if (!cells.back().empty() || was_quoted) return std::nullopt;
            quoted = was_quoted = true;
        } else if (c == ',') {
            cells.emplace_back();
            was_quoted = false;
        } else if (c == '\r' && i + 2 == text.size() && text[i + 1] == '\n') {
            return cells;
        } else {
            if (was_quoted || c == '\r' || c == '\n') return std::nullopt;
            cells.back() += c;
        }
        ++i;
    }
    return std::nullopt;
}

bool looks_like_formula(const std::string& cell) {
    return !cell.empty() && (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' ||
                             cell[0] == '\t' || cell[0] == '\r');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Cells are separated by the byte 0x1F in the input.
    std::vector<std::string> cells(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x1F) {
            cells.emplace_back();
        } else {
            cells.back() += static_cast<char>(data[i]);
        }
    }
    const auto row = kes::server::csv_row(cells);
    const auto read = read_row(row);
    require(read.has_value());
    require(read->size() == cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        require((*read)[i] == (looks_like_formula(cells[i]) ? "'" + cells[i] : cells[i]));
    }
    return 0;
}
