/*
 * Builds the full text of an e-mail from nested parts. The helpers for text parts return their own
 * Content-Type header, a blank line and a body ending in CRLF, so the result can directly follow
 * either the top headers or a boundary line. The message id feeds the boundaries, and equal input
 * gives equal bytes.
 */
#include "mail/mail_message.h"

#include <openssl/evp.h>

#include <cctype>

namespace kes::server::mail {
namespace {

// Each CR or LF becomes a space of its own, so a CRLF pair leaves two.
std::string header_value(const std::string& value) {
    std::string out;
    for (const char c : value) out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

void add_header(std::string& out, const char* name, const std::string& value) {
    out += name;
    out += ": ";
    out += header_value(value);
    out += "\r\n";
}

// Text with every line ending in CRLF.
std::string crlf_lines(const std::string& text) {
    // CRs are dropped and each LF becomes CRLF, so text with either line ending comes out alike.
    // The last line gets a CRLF even when it is empty, because the boundary that may follow has to
    // start on a new line.
    std::string out;
    std::string line;
    for (const char c : text) {
        if (c == '\r') continue;
        if (c == '\n') {
            out += line + "\r\n";
            line.clear();
        } else {
            line += c;
        }
    }
    out += line + "\r\n";
    return out;
}

// Base64 in lines of 76 characters.
std::string base64_lines(const std::string& bytes) {
    std::string out;
    // 57 bytes are 19 groups of three, each encoded as four characters: 76. A multiple of three
    // keeps "=" padding out of all lines but the last. EVP_EncodeBlock also writes a closing NUL
    // that its result does not count, so the buffer needs at least 77 bytes.
    constexpr std::size_t kChunk = 57;  // 76 characters of base64
    unsigned char encoded[80];
    for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
        const auto n = std::min(kChunk, bytes.size() - at);
        const int written =
            EVP_EncodeBlock(encoded, reinterpret_cast<const unsigned char*>(bytes.data() + at), static_cast<int>(n));
        out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(written));
        out += "\r\n";
    }
    return out;
}

// A boundary no part can hold: base64 never contains "=_", and the text cannot
// know the message's random id beforehand.
std::string boundary(const std::string& message_id, const char* kind) {
    // "<a1.b>" with kind "alt" gives "=_alt_a1b". The kind keeps the inner and outer boundaries of
    // one message apart.
    std::string out = std::string("=_") + kind + "_";
    for (const unsigned char c : message_id) {
        if (std::isalnum(c)) out += static_cast<char>(c);
    }
    return out;
}

std::string text_part(const char* subtype, const std::string& text) {
    return std::string("Content-Type: text/") + subtype +
           "; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + crlf_lines(text);
}

// The readable body: plain text alone, or text and HTML as alternatives.
std::string readable_part(const MailMessage& message, const std::string& message_id) {
    if (message.html.empty()) return text_part("plain", message.text);
    const auto b = boundary(message_id, "alt");
    // Mail readers prefer the last alternative they can show, so the HTML must follow the text.
    // The boundary is quoted because "=" may not stand in an unquoted parameter value.
    return "Content-Type: multipart/alternative; boundary=\"" + b + "\"\r\n\r\n--" + b + "\r\n" +
           text_part("plain", message.text) + "--" + b + "\r\n" + text_part("html", message.html) + "--" + b +
           "--\r\n";
}

}  // namespace

std::string smtp_payload(const std::string& from, const MailMessage& message, const std::string& date,
                         const std::string& message_id) {
    std::string out;
    add_header(out, "Date", date);
    add_header(out, "From", from);
    add_header(out, "To", message.to);
    add_header(out, "Subject", message.subject);
    add_header(out, "Message-ID", message_id);
    add_header(out, "MIME-Version", "1.0");
    // No blank line has been written yet: the part's own Content-Type joins the headers above, and
    // the part then ends them.
    if (message.attachments.empty()) return out + readable_part(message, message_id);

    const auto b = boundary(message_id, "mixed");
    out += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n\r\n";
    out += "--" + b + "\r\n" + readable_part(message, message_id);
    for (const auto& a : message.attachments) {
        out += "--" + b + "\r\n";
        // The name goes between the quotes unescaped, so this relies on the character limit of
        // `file_name`.
        add_header(out, "Content-Type", a.content_type + "; name=\"" + a.file_name + "\"");
        add_header(out, "Content-Disposition", "attachment; filename=\"" + a.file_name + "\"");
        add_header(out, "Content-Transfer-Encoding", "base64");
        out += "\r\n" + base64_lines(a.bytes);
    }
    return out + "--" + b + "--\r\n";
}

}  // namespace kes::server::mail
