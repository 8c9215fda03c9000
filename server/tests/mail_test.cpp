// Mail: the SMTP wire form, sign-in links through a real SMTP exchange with a
// fake server on loopback, and the development outbox when none is configured.
// Only the outbox ever puts a token in the log.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <sstream>
#include <thread>

#include "mail/mail_message.h"
#include "payment_fixture.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

// Drives mail from request to outcome, reading the result back from a loopback SMTP peer, from
// captured stderr and from the deliveries table. FakeSmtp answers one connection on its own thread
// and gathers the lines it receives; transcript() joins that thread, so it returns only once a
// client has connected and hung up. Tests that use a FakeSmtp declare it before the TestServer, so
// the server that connects to it is destroyed first. The opening test needs no socket and checks
// the message text alone.
TEST(MailMessage, TheWireFormHasCrlfLinesAndHeadersCannotBeInjected) {
    const auto payload = mail::smtp_payload("books@studio.example",
                                            {"ap@client.example", "Hello\r\nBcc: victim@example.com", "One\nTwo\r\n.dot"},
                                            "Tue, 15 Dec 2026 10:00:00 +0000", "<id@kestrum>");
    // CR and LF in the subject each turn into one space, hence the two spaces after Hello: the
    // would-be Bcc line stays part of the subject text.
    EXPECT_NE(payload.find("\r\nSubject: Hello  Bcc: victim@example.com\r\n"), std::string::npos) << payload;
    EXPECT_EQ(payload.find("\r\nBcc:"), std::string::npos);
    // The lone LF becomes CRLF, the CRLF already there is not doubled, and the last line gains an
    // ending. The leading dot stays single at this stage.
    EXPECT_NE(payload.find("\r\n\r\nOne\r\nTwo\r\n.dot\r\n"), std::string::npos) << payload;
    EXPECT_TRUE(payload.starts_with("Date: Tue, 15 Dec 2026 10:00:00 +0000\r\nFrom: books@studio.example\r\n"));
}

// Speaks just enough SMTP for one client at a time; keeps what it was sent.
class FakeSmtp {
public:
    // Listens before the thread starts, so a client that connects before accept() runs waits in
    // the backlog. The thread starts in the body, last, because it uses the other members and
    // these must be constructed first.
    explicit FakeSmtp(bool refuse_recipient) : refuse_(refuse_recipient), fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // The port stays 0 from the zeroed struct, which asks the kernel for a free one;
        // getsockname below reads back its choice.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve_one(); });
    }
    // Shutting down the listening socket wakes an accept() that no client reached, and the join
    // has to precede the end of thread_, since destroying a joinable thread terminates the
    // process. A client already accepted is not cut off: the join waits until it closes.
    ~FakeSmtp() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    // The thread works through this, so the object must stay where it was built.
    FakeSmtp(const FakeSmtp&) = delete;
    FakeSmtp& operator=(const FakeSmtp&) = delete;

    [[nodiscard]] std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
    // What the client sent, once it has hung up.
    const std::string& transcript() {
        // The join also makes transcript_ readable here, as the thread writes it without a lock.
        // Later calls find nothing to join and return the same text.
        if (thread_.joinable()) thread_.join();
        return transcript_;
    }

private:
    void serve_one() {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE
        // that would end the test process.
        const auto say = [&](const std::string& text) { ::send(client, text.data(), text.size(), MSG_NOSIGNAL); };
        say("220 fake ESMTP\r\n");
        // TCP keeps no line boundaries: one recv may hold half a line or several, so bytes wait
        // here until their CRLF arrives.
        std::string pending;
        bool in_data = false;
        char buffer[4096];
        for (;;) {
            const auto n = ::recv(client, buffer, sizeof buffer, 0);
            // The conversation ends when the client closes, not at QUIT.
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                transcript_ += line + "\n";
                // Tested before the commands, so a message line that reads QUIT or DATA is kept as
                // text; a lone dot ends the message.
                if (in_data) {
                    if (line == ".") {
                        in_data = false;
                        say("250 queued\r\n");
                    }
                } else if (line.starts_with("EHLO") || line.starts_with("HELO")) {
                    // The hyphen after 250 announces another line, and the space marks the last
                    // one.
                    say("250-fake\r\n250 8BITMIME\r\n");
                } else if (line.starts_with("MAIL FROM")) {
                    say("250 ok\r\n");
                } else if (line.starts_with("RCPT TO")) {
                    say(refuse_ ? "550 no such mailbox\r\n" : "250 ok\r\n");
                } else if (line == "DATA") {
                    in_data = true;
                    say("354 go on\r\n");
                } else if (line == "QUIT") {
                    say("221 bye\r\n");
                } else {
                    say("250 ok\r\n");
                }
            }
        }
        ::close(client);
    }

    bool refuse_;
    int fd_;
    int port_ = 0;
    std::thread thread_;
    std::string transcript_;
};

// A server with the log on, and the lines it wrote while `action` ran.
std::string logged_during(const std::function<void()>& action) {
    ::testing::internal::CaptureStderr();
    // The whole process's stderr is captured, so lines from server threads count too, as long as
    // they are written before action returns.
    action();
    return ::testing::internal::GetCapturedStderr();
}

// The url is copied into the returned function, which therefore keeps no reference to smtp.
// Logging is switched on because a silent server would pass the no-token checks without proving
// anything.
auto mail_through(const FakeSmtp& smtp) {
    return [url = smtp.url()](Options& o) {
        o.quiet = false;
        o.smtp = mail::SmtpSettings{url, "books@kestrum.example", "", "", 10};
    };
}

Response ask_for_link(TestServer& server, const std::string& email) {
    return server.post("/api/auth/sign-in/magic-link",
                       {{"email", email}, {"callbackURL", "/today"}, {"newUserCallbackURL", "/onboard"}});
}

// Takes the first match and stops at the first character outside the URL-safe alphabet, such as &
// or a line end. Without a match the result is empty, which callers must rule out before searching
// for it.
std::string token_in(const std::string& text) {
    std::smatch m;
    return std::regex_search(text, m, std::regex("token=([A-Za-z0-9_-]+)")) ? m[1].str() : "";
}

TEST(Mail, SignInLinksGoThroughSmtpAndNoLogLineCarriesTheirToken) {
    FakeSmtp smtp(false);
    TestServer server(true, "", {}, {}, mail_through(smtp));
    Response sent;
    const auto log = logged_during([&] { sent = ask_for_link(server, "Reader@Example.com"); });
    ASSERT_EQ(sent.status, 200) << sent.text;
    const auto& transcript = smtp.transcript();
    EXPECT_NE(transcript.find("MAIL FROM:<books@kestrum.example>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("RCPT TO:<reader@example.com>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Subject: Your Kestrum sign-in link"), std::string::npos) << transcript;
    const auto token = token_in(transcript);
    ASSERT_FALSE(token.empty()) << transcript;
    EXPECT_EQ(log.find(token), std::string::npos) << log;
    EXPECT_EQ(log.find("outbox"), std::string::npos) << log;
    // The mailed link signs in.
    EXPECT_EQ(server.get("/api/auth/magic-link/verify?token=" + token).status, 303);
}

TEST(Mail, ARefusedMessageFailsTheRequestAndIsListedAsFailed) {
    FakeSmtp smtp(true);
    TestServer server(true, "", {}, {}, mail_through(smtp));
    Response refused;
    const auto log = logged_during([&] { refused = ask_for_link(server, "gone@example.com"); });
    EXPECT_EQ(refused.status, 502);
    EXPECT_EQ(refused.code(), "MAIL_FAILED");
    // With RCPT answered by 550, the client must give up before it sends any content.
    EXPECT_EQ(smtp.transcript().find("DATA"), std::string::npos) << "the message stops at the refused recipient";
    EXPECT_EQ(log.find("token="), std::string::npos) << log;
    // The row is read straight from the database and must carry the same code as the response.
    auto db = server.app().pool().acquire();
    auto cur = db->query("SELECT state, error_code FROM deliveries WHERE recipient = 'gone@example.com'");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::string>(0), "failed");
    EXPECT_EQ(cur.get<std::string>(1), "MAIL_FAILED");
}

TEST(Mail, AnIssuedInvoiceIsMailedToTheClientByTheServersWorker) {
    FakeSmtp smtp(false);
    TestServer server(true, "", {}, {}, [&](Options& o) {
        mail_through(smtp)(o);
        // A short interval lets the worker pick up the approved invoice almost at once.
        o.issuance_interval = std::chrono::milliseconds(10);
    });
    Payments p(server);
    const auto id = p.draft_invoice();
    ASSERT_EQ(p.approve(id).status, 200);
    // Blocks until the worker has connected, delivered and closed.
    const auto& transcript = smtp.transcript();
    EXPECT_NE(transcript.find("RCPT TO:<ap@ledger.example>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Subject: Invoice "), std::string::npos) << transcript;
    // The delivery is marked once the worker hears back from the relay.
    std::string state;
    // The connection can close before the row is updated, so this polls: 500 rounds of 10 ms allow
    // at least 5 seconds. The count must be exactly 1, so two sent rows would not pass.
    for (int i = 0; i < 500 && state != "sent"; ++i) {
        state = p.count("SELECT COUNT(*) FROM deliveries WHERE kind = 'invoice' AND state = 'sent' AND recipient = ?",
                        "ap@ledger.example") == 1
                    ? "sent"
                    : "";
        if (state.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state, "sent");
}

TEST(Mail, WithoutATransportTheOutboxLogsTheLinkOnce) {
    TestServer server(true, "", {}, {}, [](Options& o) { o.quiet = false; });
    EXPECT_FALSE(server.app().mailer().has_transport());
    EXPECT_NE(server.app().mailer().describe().find("development outbox"), std::string::npos);
    Response sent;
    const auto log = logged_during([&] { sent = ask_for_link(server, "dev@example.com"); });
    ASSERT_EQ(sent.status, 200);
    const auto token = token_in(log);
    ASSERT_FALSE(token.empty()) << log;
    std::size_t lines_with_token = 0;
    std::istringstream lines(log);
    // Adds one for each line that holds the token, however often it occurs within that line.
    for (std::string line; std::getline(lines, line);) lines_with_token += line.find(token) != std::string::npos;
    EXPECT_EQ(lines_with_token, 1u) << log;
}

}  // namespace
}  // namespace kes::server::testing
