#pragma once
// Invoice PDFs produced by the workspace server, fetched to be saved where the
// user chooses. Only two kinds of path are fetched: an invoice's own document
// and the one behind a client's private link. Blocking: call from a worker.

#include <string>
#include <string_view>

#include "kes/client.h"
#include "kes/result.h"

namespace kes {

// "/api/v1/invoices/{lower-case UUID}/pdf" or "/api/portal/{43 base64url characters}/pdf".
[[nodiscard]] bool is_document_path(std::string_view path) noexcept;

struct Document {
    std::string file_name;  // from the server's disposition when it is a plain invoice name
    std::string bytes;
};

// The file name a disposition suggests: "kestrum-invoice-{letters, digits and -}.pdf",
// else "kestrum-invoice.pdf".
[[nodiscard]] std::string document_file_name(std::string_view content_disposition);

// Fetches the PDF at `path`: "Unsupported download" for any other path
// (nothing is sent); the request's error unchanged; "The server returned an
// invalid response." unless the answer is a PDF.
[[nodiscard]] Result<Document> fetch_document(const Client& client, std::string_view path);

}  // namespace kes
