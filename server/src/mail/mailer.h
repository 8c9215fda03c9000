#pragma once
// Where the server's e-mail goes: an SMTP transport when one is configured,
// else the development outbox, which writes the whole message (links
// included) to the server log. Only the outbox ever logs a message's text.
// Thread-safe: each send uses its own SMTP connection.

#include <functional>
#include <optional>
#include <string>

#include "kes/result.h"
#include "mail/mail_message.h"

namespace kes::server::mail {

struct SmtpSettings {
    std::string url;   // smtp://host:port (STARTTLS required off loopback) or smtps://host:port
    std::string from;  // the sender address
    std::string username;
    std::string password;
    long timeout_seconds = 30;
};

class Mailer {
public:
    using LogLine = std::function<void(const std::string&)>;
    Mailer(std::optional<SmtpSettings> smtp, LogLine log) : smtp_(std::move(smtp)), log_(std::move(log)) {}

    [[nodiscard]] bool has_transport() const { return smtp_.has_value(); }
    // A line for the start-up log saying where mail goes (no secrets).
    [[nodiscard]] std::string describe() const;
    // Sends the message; failures are a plain sentence without the message's text.
    [[nodiscard]] kes::Result<void> send(const MailMessage& message) const;

private:
    std::optional<SmtpSettings> smtp_;
    LogLine log_;
};

// Sends through SMTP with libcurl.
[[nodiscard]] kes::Result<void> send_smtp(const SmtpSettings& settings, const MailMessage& message);

}  // namespace kes::server::mail
