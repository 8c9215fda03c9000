/*
 * Fetches an invoice PDF through a Client and settles the file name that goes with it. The path
 * must have one of two exact shapes before a request is sent, and the answer must be both labelled
 * as a PDF and begin like one. The server's file name is kept only when it fits a narrow pattern;
 * otherwise a fixed name takes its place.
 */
#include "kes/document_export.h"

namespace kes {
namespace {

bool is_lower_hex(char c) noexcept { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

bool is_uuid(std::string_view text) noexcept {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Groups of 8, 4, 4, 4 and 12 digits put the dashes at these indices. Uppercase hex digits
        // are refused.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !is_lower_hex(text[i])) return false;
    }
    return true;
}

bool is_link_token(std::string_view text) noexcept {
    if (text.size() != 43) return false;
    for (const char c : text) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}

// The segment between `prefix` and "/pdf", when `path` is exactly that shape.
std::string_view between(std::string_view path, std::string_view prefix) noexcept {
    constexpr std::string_view suffix = "/pdf";
    // The size test keeps prefix and suffix from sharing a slash. "/api/v1/invoices/pdf" matches
    // both ends but has 20 characters where 17 + 4 are needed, and the subtraction below would
    // wrap around.
    if (!path.starts_with(prefix) || !path.ends_with(suffix) || path.size() < prefix.size() + suffix.size()) return {};
    return path.substr(prefix.size(), path.size() - prefix.size() - suffix.size());
}

bool is_pdf_type(std::string_view content_type) noexcept {
    const auto end = content_type.find(';');
    // Parameters are cut off: "application/pdf; charset=x" leaves "application/pdf". Without a
    // semicolon, end is npos and the whole value stays.
    auto type = content_type.substr(0, end);
    while (!type.empty() && type.back() == ' ') type.remove_suffix(1);
    return type == "application/pdf";
}

}  // namespace

bool is_document_path(std::string_view path) noexcept {
    return is_uuid(between(path, "/api/v1/invoices/")) || is_link_token(between(path, "/api/portal/"));
}

std::string document_file_name(std::string_view content_disposition) {
    constexpr std::string_view fallback = "kestrum-invoice.pdf";
    constexpr std::string_view key = "filename=\"";
    const auto at = content_disposition.find(key);
    if (at == std::string_view::npos) return std::string(fallback);
    const auto start = at + key.size();
    const auto end = content_disposition.find('"', start);
    if (end == std::string_view::npos) return std::string(fallback);
    const auto name = content_disposition.substr(start, end - start);
    constexpr std::string_view prefix = "kestrum-invoice-";
    constexpr std::string_view extension = ".pdf";
    // Equal sizes mean nothing stands between prefix and extension, so "kestrum-invoice-.pdf" gets
    // the fallback.
    if (!name.starts_with(prefix) || !name.ends_with(extension) || name.size() == prefix.size() + extension.size())
        return std::string(fallback);
    // Dots and slashes are not in the permitted set, so the name cannot contain a directory part
    // or a second extension.
    for (const char c : name.substr(prefix.size(), name.size() - prefix.size() - extension.size())) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return std::string(fallback);
    }
    return std::string(name);
}

Result<Document> fetch_document(const Client& client, std::string_view path) {
    if (!is_document_path(path)) return fail("Unsupported download");
    auto download = client.download(path);
    if (!download) return std::unexpected(std::move(download.error()));
    if (!is_pdf_type(download->content_type) || !download->bytes.starts_with("%PDF-"))
        return fail("The server returned an invalid response.");
    return Document{document_file_name(download->content_disposition), std::move(download->bytes)};
}

}  // namespace kes
