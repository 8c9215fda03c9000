#pragma once
// The text of a PDF as Poppler's pdftotext reads it: what a reader can select
// and search. Pages are separated by form feeds.

#include <cstdio>
#include <string>

#include "temp_dir.h"

namespace kes::server::testing {

// What one of Poppler's tools prints for the PDF `pdf`.
inline std::string poppler(const std::string& tool, const std::string& pdf) {
    kes::testing::TempDir dir;
    const auto file = dir / "document.pdf";
    kes::testing::write_file(file, pdf);
    const auto command = tool + " '" + file.string() + "' " + (tool == "pdffonts" ? "" : "-") + " 2>&1";
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const auto n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

inline std::string pdf_text(const std::string& pdf) { return poppler("pdftotext -enc UTF-8", pdf); }

// pdffonts' table: a line per font, its "emb" column saying whether the file carries it.
inline std::string pdf_fonts(const std::string& pdf) { return poppler("pdffonts", pdf); }

// pdftotext ends every page with a form feed.
inline std::size_t pdf_pages(const std::string& text) {
    std::size_t pages = 0;
    for (const char c : text) pages += c == '\f';
    return pages;
}

}  // namespace kes::server::testing
