#pragma once
// Lays an invoice paper out as a PDF with cairo and Pango: real text in an
// embedded, subset font (DejaVu Sans), descriptions wrapped, the lines flowing
// over US Letter pages with the table header repeated and "Page N of M".
// Thread-safe: every call builds its own surface, and Pango keeps a font map
// per thread.

#include <string>

#include "pdf/invoice_paper.h"

namespace kes::server::pdf {

// The PDF file's bytes.
[[nodiscard]] std::string render_invoice_pdf(const Paper& paper);

}  // namespace kes::server::pdf
