/*
 * Builds the text of one e-mail in a single pass: fixed headers, a blank line, then the body with
 * its line endings normalised. Header values go through a filter that turns each CR or LF into a
 * space.
 */
#include "mail/mail_message.h"

namespace kes::server::mail {
namespace {

std::string header_value(const std::string& value) {
    std::string out;
    for (const char c : value) out += (c == '\r' || c == '\n') ? ' ' : c;
    return out;
}

}  // namespace

std::string smtp_payload(const std::string& from, const MailMessage& message, const std::string& date,
                         const std::string& message_id) {
    std::string out;
    const auto header = [&](const char* name, const std::string& value) {
        out += name;
        out += ": ";
        out += header_value(value);
        out += "\r\n";
    };
    header("Date", date);
    header("From", from);
    header("To", message.to);
    header("Subject", message.subject);
    header("Message-ID", message_id);
    header("MIME-Version", "1.0");
    header("Content-Type", "text/plain; charset=utf-8");
    header("Content-Transfer-Encoding", "8bit");
    out += "\r\n";
    std::string line;
    for (const char c : message.text) {
        // Dropping every CR lets "\r\n" and "\n" input both come out as a single CRLF.
        if (c == '\r') continue;
        if (c == '\n') {
            out += line + "\r\n";
            line.clear();
        } else {
            line += c;
        }
    }
    // Ends the last line, which has no "\n" of its own. Text that does end in "\n" therefore gains
    // an empty line: "a\n" becomes "a\r\n\r\n".
    out += line + "\r\n";
    return out;
}

}  // namespace kes::server::mail
