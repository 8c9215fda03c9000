/*
 * Routes each message to SMTP or, without settings, to the log callback, and words the start-up
 * line from the same choice.
 */
#include "mail/mailer.h"

namespace kes::server::mail {
namespace {

// The server part of the URL, for the log: no user or password in it.
std::string host_of(const std::string& url) {
    const auto scheme_end = url.find("://");
    auto rest = scheme_end == std::string::npos ? url : url.substr(scheme_end + 3);
    // Cutting at the last "@" drops a password that itself holds one: "user:p@ss@host:587/x" gives
    // "host:587".
    if (const auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    return rest.substr(0, rest.find('/'));
}

}  // namespace

std::string Mailer::describe() const {
    if (!smtp_) return "mail: no SMTP transport is configured; messages go to the development outbox in this log";
    return "mail: SMTP via " + host_of(smtp_->url) + " from " + smtp_->from;
}

kes::Result<void> Mailer::send(const MailMessage& message) const {
    if (smtp_) return send_smtp(*smtp_, message);
    // Without a transport the send succeeds once the callback returns. Attachments are logged by
    // name, type and size, and the HTML version is left out.
    std::string attached;
    for (const auto& a : message.attachments) {
        attached += "\nattached: " + a.file_name + " (" + a.content_type + ", " + std::to_string(a.bytes.size()) +
                    " bytes)";
    }
    log_("outbox mail to " + message.to + ": " + message.subject + "\n" + message.text + attached);
    return {};
}

}  // namespace kes::server::mail
