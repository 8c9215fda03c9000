#pragma once
// One e-mail as the server writes it, and its wire form for SMTP.

#include <string>

namespace kes::server::mail {

struct MailMessage {
    std::string to;
    std::string subject;
    std::string text;  // plain text, lines separated by "\n"
};

// The message as sent after DATA: headers, a blank line and the body, every
// line ending in CRLF. Line breaks in a header value are flattened, so a value
// can never add a header of its own.
[[nodiscard]] std::string smtp_payload(const std::string& from, const MailMessage& message, const std::string& date,
                                       const std::string& message_id);

}  // namespace kes::server::mail
