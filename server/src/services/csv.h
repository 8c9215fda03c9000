#pragma once
// CSV writing (RFC 4180 quoting) with protection against formula injection:
// a cell beginning with "=", "+", "-", "@", a tab or a carriage return is
// prefixed with an apostrophe so spreadsheets show it as text. Pure.

#include <string>
#include <string_view>
#include <vector>

namespace kes::server {

[[nodiscard]] std::string csv_cell(std::string_view value);
// One line of cells, ended with CRLF.
[[nodiscard]] std::string csv_row(const std::vector<std::string>& cells);

}  // namespace kes::server
