#pragma once
// One e-mail as the server writes it, and its wire form for SMTP.

#include <string>
#include <vector>

namespace kes::server::mail {

struct Attachment {
    std::string file_name;  // letters, digits, ".", "-" and "_" only
    std::string content_type;
    std::string bytes;
};

struct MailMessage {
    std::string to;
    std::string subject;
    std::string text;  // plain text, lines separated by "\n"
    std::string html;  // the same message as HTML; empty for plain text only
    std::vector<Attachment> attachments;
};

// The message as sent after DATA: headers, a blank line and the body, every
// line ending in CRLF. Line breaks in a header value are flattened, so a value
// can never add a header of its own. With HTML the text and HTML are the two
// parts of a multipart/alternative; attachments make it multipart/mixed, each
// in base64. Boundaries derive from `message_id`.
[[nodiscard]] std::string smtp_payload(const std::string& from, const MailMessage& message, const std::string& date,
                                       const std::string& message_id);

}  // namespace kes::server::mail
