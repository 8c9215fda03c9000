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
#include <vector>

#include <openssl/evp.h>

#include "mail/mail_message.h"
#include "pdf/invoice_paper.h"
#include "pdf_text.h"
#include "services/deliveries.h"
#include "services/digests.h"
#include "services/issuance.h"
#include "temp_dir.h"
#include "util/crypto.h"
#include "payment_fixture.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

// Follows mail from the message text to what a relay receives and what the deliveries table and
// the log record. Most tests start a FakeSmtp on loopback, point a TestServer at it with
// mail_through, cause a mail, and then read transcript(), which waits until the fake has served
// all its clients. The others run without a relay and look for the mail in captured stderr, or
// check retries and their status alone. The number of SMTP sessions a test causes has to match the
// number of entries given to its FakeSmtp. Invoice mail is sent either by the server's own worker
// or on the test's thread by issue_with_mail.
TEST(MailMessage, TheWireFormHasCrlfLinesAndHeadersCannotBeInjected) {
    // The subject holds a line break that would start a new header. CR and LF each become a space,
    // hence the two spaces before "Bcc:" in the expected line, and the address stays part of the
    // subject.
    const auto payload = mail::smtp_payload("books@studio.example",
                                            {"ap@client.example", "Hello\r\nBcc: victim@example.com", "One\nTwo\r\n.dot", "", {}},
                                            "Tue, 15 Dec 2026 10:00:00 +0000", "<id@kestrum>");
    EXPECT_NE(payload.find("\r\nSubject: Hello  Bcc: victim@example.com\r\n"), std::string::npos) << payload;
    EXPECT_EQ(payload.find("\r\nBcc:"), std::string::npos);
    // The body mixes bare LF with CRLF, and each line comes out ending in CRLF, the last one too.
    // The leading dot is still single at this stage.
    EXPECT_NE(payload.find("\r\n\r\nOne\r\nTwo\r\n.dot\r\n"), std::string::npos) << payload;
    EXPECT_TRUE(payload.starts_with("Date: Tue, 15 Dec 2026 10:00:00 +0000\r\nFrom: books@studio.example\r\n"));
}

// Speaks just enough SMTP for one client at a time, one client per entry of
// `refusals` (true: that client's recipient is refused); keeps what it was sent.
class FakeSmtp {
public:
    explicit FakeSmtp(bool refuse_recipient) : FakeSmtp(std::vector<bool>{refuse_recipient}) {}
    // The socket is opened in the initializer list, but the thread starts at the end of the body.
    // By then all members exist and the port is known, so the thread never touches a member that
    // is not yet built.
    explicit FakeSmtp(std::vector<bool> refusals) : refusals_(std::move(refusals)), fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        // The port stays 0, which lets the system pick a free one, so tests running side by side
        // do not collide. getsockname then reads back the chosen port for url().
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(fd_, 4);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Clients are served strictly one after another, and the thread ends after the last entry.
        // Listening began before this, so a client that connects early waits in the queue and is
        // not refused.
        thread_ = std::thread([this] {
            for (const bool refuse : refusals_) serve_one(refuse);
        });
    }
    // Shutting the socket down wakes an accept that still waits for a client that never came.
    // Without that the join would hang when a test ends early.
    ~FakeSmtp() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    // The thread holds `this`, and the object owns the socket, so a copy would close the same
    // descriptor twice.
    FakeSmtp(const FakeSmtp&) = delete;
    FakeSmtp& operator=(const FakeSmtp&) = delete;

    [[nodiscard]] std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }
    // What the clients sent, once all of them have hung up.
    const std::string& transcript() {
        // The join is both the wait and the synchronization: the thread appends to transcript_
        // without a lock, so it may be read only after the thread has ended. With fewer clients
        // than entries this call would block. Later calls return at once.
        if (thread_.joinable()) thread_.join();
        return transcript_;
    }

private:
    void serve_one(bool refuse) {
        const int client = ::accept(fd_, nullptr, nullptr);
        // accept fails once the destructor has shut the socket down, and the session is then
        // skipped.
        if (client < 0) return;
        // MSG_NOSIGNAL makes a write to a client that has hung up return an error; by default it
        // would raise SIGPIPE and end the whole test process.
        const auto say = [&](const std::string& text) { ::send(client, text.data(), text.size(), MSG_NOSIGNAL); };
        say("220 fake ESMTP\r\n");
        // TCP does not keep line limits: one read may bring half a line or several. Bytes wait
        // here until a CRLF completes a line.
        std::string pending;
        bool in_data = false;
        char buffer[4096];
        for (;;) {
            const auto n = ::recv(client, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = pending.find("\r\n")) != std::string::npos) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                // Lines are kept with a bare "\n", so searches in the transcript look for "\n\n"
                // where the wire had an empty CRLF line.
                transcript_ += line + "\n";
                // Checked before the commands, so that a body line reading "QUIT" is kept as text.
                // A line with a single dot ends the message.
                if (in_data) {
                    if (line == ".") {
                        in_data = false;
                        say("250 queued\r\n");
                    }
                } else if (line.starts_with("EHLO") || line.starts_with("HELO")) {
                    // A dash after the code announces another line of the same reply, and a space
                    // marks the last one.
                    say("250-fake\r\n250 8BITMIME\r\n");
                } else if (line.starts_with("MAIL FROM")) {
                    say("250 ok\r\n");
                } else if (line.starts_with("RCPT TO")) {
                    // The 550 is a permanent refusal of the recipient, after which the client
                    // should not go on to DATA.
                    say(refuse ? "550 no such mailbox\r\n" : "250 ok\r\n");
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

    std::vector<bool> refusals_;
    int fd_;
    int port_ = 0;
    std::thread thread_;
    std::string transcript_;
};

// A server with the log on, and the lines it wrote while `action` ran.
std::string logged_during(const std::function<void()>& action) {
    ::testing::internal::CaptureStderr();
    // Capturing covers stderr for the whole process, including what server threads write. An
    // ASSERT that fails inside `action` returns from the action alone, so the captured text is
    // still collected.
    action();
    return ::testing::internal::GetCapturedStderr();
}

// The returned function holds its own copy of the URL, not a reference to the fake. The fake
// itself must still be alive when the mail is sent.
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

std::string token_in(const std::string& text) {
    std::smatch m;
    // Gives the first token in the text, or an empty string when there is none; callers assert
    // that it is not empty before they search with it.
    return std::regex_search(text, m, std::regex("token=([A-Za-z0-9_-]+)")) ? m[1].str() : "";
}

TEST(Mail, SignInLinksGoThroughSmtpAndNoLogLineCarriesTheirToken) {
    FakeSmtp smtp(false);
    TestServer server(true, "", {}, {}, mail_through(smtp));
    Response sent;
    // The address is typed in mixed case, while the relay must see it in lower case.
    const auto log = logged_during([&] { sent = ask_for_link(server, "Reader@Example.com"); });
    ASSERT_EQ(sent.status, 200) << sent.text;
    const auto& transcript = smtp.transcript();
    EXPECT_NE(transcript.find("MAIL FROM:<books@kestrum.example>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("RCPT TO:<reader@example.com>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Subject: Your Kestrum sign-in link"), std::string::npos) << transcript;
    // The token is learned from the mail itself and then looked for in the log, so the check
    // covers the real value and not just the word "token=".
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
    // The fake answered RCPT TO with 550, so no message text was sent, and the link did not leave
    // the server.
    EXPECT_EQ(smtp.transcript().find("DATA"), std::string::npos) << "the message stops at the refused recipient";
    EXPECT_EQ(log.find("token="), std::string::npos) << log;
    auto db = server.app().pool().acquire();
    // The failed delivery is stored even though the request itself answered 502, so it can be
    // listed later.
    auto cur = db->query("SELECT state, error_code FROM deliveries WHERE recipient = 'gone@example.com'");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::string>(0), "failed");
    EXPECT_EQ(cur.get<std::string>(1), "MAIL_FAILED");
}

// The body of the MIME part whose headers hold `marker`, up to the next
// boundary line (the fake relay keeps lines ending in "\n").
std::string part_after(const std::string& message, const std::string& marker) {
    const auto at = message.find(marker);
    if (at == std::string::npos) return "";
    // The first blank line after the marker ends the part's headers, and the body starts two
    // characters on. If no boundary follows, the rest of the message is returned.
    const auto body = message.find("\n\n", at);
    const auto end = message.find("\n--=_", body);
    return message.substr(body + 2, end == std::string::npos ? std::string::npos : end - body - 2);
}

std::string from_base64(const std::string& lines) {
    std::string packed;
    for (const char c : lines) {
        // The mail breaks the base64 into lines, but EVP_DecodeBlock wants one unbroken run of
        // four-character groups.
        if (c != '\r' && c != '\n') packed += c;
    }
    std::string out(packed.size() / 4 * 3, '\0');
    // Returns -1 on bad input, which becomes an empty string below. Padding is counted as zero
    // bytes: "TQ==" gives three bytes, the M and two zeros. A decoded file may thus end in up to
    // two extra zeros, which does not disturb the checks on the PDF.
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(packed.data()), static_cast<int>(packed.size()));
    out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return out;
}

TEST(Mail, AnIssuedInvoiceIsMailedWithItsLinkAmountDueDateAndPdf) {
    FakeSmtp smtp(false);
    TestServer server(true, "", {}, {}, [&](Options& o) {
        // The relay settings come first, then the short interval makes the server's worker pick up
        // the approved invoice within milliseconds.
        mail_through(smtp)(o);
        o.issuance_interval = std::chrono::milliseconds(10);
    });
    Payments p(server);
    const auto id = p.noted_draft("client was slow to reply").invoice;
    ASSERT_EQ(p.approve(id).status, 200);
    // There is no sleep after the approval, because this call itself waits until the worker's SMTP
    // session is over.
    const auto& transcript = smtp.transcript();
    EXPECT_NE(transcript.find("RCPT TO:<ap@ledger.example>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Content-Type: multipart/mixed; boundary="), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Content-Type: multipart/alternative; boundary="), std::string::npos) << transcript;

    const auto invoice = p.invoice(id)["invoice"];
    const auto number = invoice["number"].get<std::string>();
    const auto business = invoice["business_snapshot"]["name"].get<std::string>();
    EXPECT_NE(transcript.find("Subject: Invoice " + number + " from " + business), std::string::npos) << transcript;
    const auto text = part_after(transcript, "Content-Type: text/plain");
    const auto html = part_after(transcript, "Content-Type: text/html");
    // The first ten characters of the timestamp are its date, formatted by the same function the
    // paper uses.
    const auto due_date = pdf::format_paper_date(invoice["due_at"].get<std::string>().substr(0, 10));
    // The plain text and the HTML are separate parts, so each has to name the invoice, the
    // business, the amount and the due date, and each has to leave out the private note and the
    // hourly rate.
    for (const auto& part : {text, html}) {
        for (const auto& expected : {number, business, std::string("$100.00 USD"), due_date}) {
            EXPECT_NE(part.find(expected), std::string::npos) << expected << "\n" << part;
        }
        EXPECT_EQ(part.find("slow to reply"), std::string::npos);
        EXPECT_EQ(part.find("100.00/h"), std::string::npos);
    }
    // The mailed link is the client's private link: it opens the portal.
    std::smatch link;
    // The token is taken from the plain text and then looked for in the HTML and the PDF, which
    // proves that all three carry the same link.
    ASSERT_TRUE(std::regex_search(text, link, std::regex("/pay/([A-Za-z0-9_-]{43})"))) << text;
    EXPECT_NE(html.find("href=\"" + server.app_url() + "/pay/" + link[1].str() + "\""), std::string::npos) << html;
    EXPECT_EQ(server.get("/api/portal/" + link[1].str(), client_call()).status, 200);

    EXPECT_NE(transcript.find("Content-Disposition: attachment; filename=\"kestrum-invoice-" + number + ".pdf\""),
              std::string::npos);
    const auto pdf = from_base64(part_after(transcript, "Content-Type: application/pdf"));
    ASSERT_TRUE(pdf.starts_with("%PDF-")) << pdf.substr(0, 40);
    const auto pdf_words = pdf_text(pdf);
    EXPECT_NE(pdf_words.find(number), std::string::npos) << pdf_words;
    EXPECT_NE(pdf_words.find("/pay/" + link[1].str()), std::string::npos) << pdf_words;

    // The delivery is marked once the worker hears back from the relay.
    std::string state;
    // Looks up to 500 times, 10 ms apart, so it gives up after about five seconds and the check
    // below reports the empty state.
    for (int i = 0; i < 500 && state != "sent"; ++i) {
        state = p.count("SELECT COUNT(*) FROM deliveries WHERE kind = 'invoice' AND state = 'sent' AND recipient = ?",
                        "ap@ledger.example") == 1
                    ? "sent"
                    : "";
        if (state.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(state, "sent");
}

TEST(Mail, TheOutboxKeepsTheInvoiceMailWithItsAttachment) {
    TestServer server(true, "", {}, {}, [](Options& o) {
        o.quiet = false;
        o.issuance_interval = std::chrono::milliseconds(10);
    });
    Payments p(server);
    const auto id = p.draft_invoice();
    // The wait happens inside the captured action, because the worker writes its outbox lines
    // after the approval has been answered. Leaving as soon as approve returned could end the
    // capture too early.
    const auto log = logged_during([&] {
        ASSERT_EQ(p.approve(id).status, 200);
        for (int i = 0; i < 500; ++i) {
            if (p.count("SELECT COUNT(*) FROM deliveries WHERE kind = 'invoice' AND state = 'outbox' AND recipient = ?",
                        "ap@ledger.example") == 1) {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // Reached only when the loop runs out, since finding the row returns from the lambda.
        ADD_FAILURE() << "the invoice mail never reached the outbox";
    });
    EXPECT_NE(log.find("outbox mail to ap@ledger.example: Invoice INV-0001 from "), std::string::npos) << log;
    EXPECT_NE(log.find("Amount due: $100.00 USD"), std::string::npos) << log;
    EXPECT_NE(log.find("attached: kestrum-invoice-INV-0001.pdf (application/pdf, "), std::string::npos) << log;
}

// Carries out the approved operations the way the server's worker does, mail included.
void issue_with_mail(TestServer& server) {
    auto db = server.app().pool().acquire();
    const auto providers = providers::standard_providers({});
    // The result of the delivery is dropped here. A refused mail does not stop the loop; it shows
    // up later on the invoice's timeline.
    const issuance::SendMail send = [&](const mail::MailMessage& message, const std::string& id) {
        (void)deliveries::deliver(*db, server.app().mailer(), id, message, wall_now(), [](const std::string&) {});
    };
    // Runs on the caller's thread until no operation is left, so tests can check the outcome
    // straight afterwards without waiting.
    while (issuance::run_next(*db, providers, wall_now(), server.app_url(), send)) {
    }
}

std::vector<std::string> mail_events(Payments& p, const std::string& invoice_id) {
    std::vector<std::string> events;
    const auto detail = p.invoice(invoice_id);
    for (const auto& e : detail["timeline"]) {
        // Keeps the timeline's order, so a failure followed by a retry reads as "email.failed" and
        // then "email.sent".
        if (e["action"].get<std::string>().starts_with("email.")) events.push_back(e["action"]);
    }
    return events;
}

TEST(Mail, ARefusedInvoiceMailIsAFailureOnTheTimelineAndARetrySendsItAgainOnce) {
    // The first session refuses its recipient and the second accepts, which gives one failed mail
    // and one good retry. A third session would find nobody to answer it.
    FakeSmtp smtp(std::vector<bool>{true, false});
    TestServer server(true, "", {}, {}, mail_through(smtp));
    Payments p(server);
    const auto id = p.draft_invoice();
    ASSERT_EQ(p.approve(id).status, 200);
    issue_with_mail(server);
    EXPECT_EQ(mail_events(p, id), std::vector<std::string>{"email.failed"});

    auto list = server.get("/api/v1/operations", bearer(p.token)).body["delivery"];
    std::string delivery;
    // The list can hold deliveries of other kinds, such as a digest, so the invoice's is chosen by
    // kind.
    for (const auto& d : list) {
        if (d["kind"] == "invoice") delivery = d["id"];
    }
    ASSERT_FALSE(delivery.empty()) << list.dump();
    // The key makes two calls the same click or different ones: with an equal key the server
    // repeats its stored answer.
    const auto retry = [&](const std::string& key) {
        return server.post("/api/v1/delivery/" + delivery + "/retry", Json::object(), bearer(p.token, key));
    };
    const auto again = retry("retry-click-1");
    ASSERT_EQ(again.status, 200) << again.text;
    EXPECT_EQ(again.body["state"], "sent");
    EXPECT_TRUE(again.body["error_code"].is_null());
    // The same click replays its answer; another click finds nothing failed.
    EXPECT_EQ(retry("retry-click-1").body, again.body);
    // A new key is a new request, and by now the delivery is "sent", so there is no failure left
    // to retry.
    EXPECT_EQ(retry("retry-click-2").status, 409);

    const auto& transcript = smtp.transcript();
    // Finds the second MAIL FROM by starting one character past the first. The searches below
    // begin there, so what they find belongs to the retry.
    const auto second_session = transcript.find("MAIL FROM", transcript.find("MAIL FROM") + 1);
    ASSERT_NE(second_session, std::string::npos) << transcript;
    EXPECT_NE(transcript.find("RCPT TO:<ap@ledger.example>", second_session), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Subject: Invoice ", second_session), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("application/pdf", second_session), std::string::npos) << "the PDF goes again";
    EXPECT_NE(transcript.find("/pay/", second_session), std::string::npos) << "with a working private link";
    EXPECT_EQ(mail_events(p, id), (std::vector<std::string>{"email.failed", "email.sent"}));
    // The retry updated the row that had failed; the id is still the one first listed.
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM deliveries WHERE id = ? AND state = 'sent'", delivery), 1);
}

TEST(Mail, ARetryIsRefusedForWhatCannotBeSentAgain) {
    TestServer server(true, "", {}, {}, [](Options& o) { o.quiet = true; });
    Payments p(server);
    const auto ws = p.workspace();
    auto db = server.app().pool().acquire();
    // Writes a failed delivery straight into the table, with no invoice or sign-in behind it, so
    // each kind can be tried without first making a real mail fail.
    const auto failed = [&](const char* kind) {
        const auto id = new_uuid();
        db->exec("INSERT INTO deliveries (id, workspace_id, kind, recipient, subject, state, error_code, created_at) "
                 "VALUES (?, ?, ?, 'x@example.com', 'S', 'failed', 'MAIL_FAILED', 1)",
                 id, ws, kind);
        return id;
    };
    const auto retry = [&](const std::string& id) {
        return server.post("/api/v1/delivery/" + id + "/retry", Json::object(), bearer(p.token)).status;
    };
    EXPECT_EQ(retry(failed("sign_in_link")), 409) << "a sign-in link's token is not kept";
    EXPECT_EQ(retry(failed("invoice")), 409) << "an invoice mail without its invoice";
    EXPECT_EQ(retry(new_uuid()), 404);
    // A digest is built from the notifications, so with none left there is nothing to send again.
    db->exec("DELETE FROM notifications WHERE workspace_id = ?", ws);
    EXPECT_EQ(retry(failed("digest")), 409) << "nothing needs attention";
    // Three rows come from the helper and one from the demo data. A refused retry that changed a
    // row's state would lower this count.
    EXPECT_EQ(p.count("SELECT COUNT(*) FROM deliveries WHERE workspace_id = ? AND state = 'failed'", ws), 3 + 1)
        << "refused retries leave the failures as they were (the demo's own failed digest included)";
}

// Moves through the days by passing `now` into send_due, so nothing waits for a real clock. Three
// servers in turn use one database, and what was sent has to be remembered there and not in a
// server's memory.
TEST(Digest, GoesOutOnceADayAfterNineInTheWorkspaceZoneAndNeverTwiceAcrossServers) {
    kes::testing::TempDir data;
    const TestDatabase database;
    // Exactly three digests are expected: on the first day, on the next day after the snooze is
    // lifted, and on 7 November. One fewer would leave transcript() waiting.
    FakeSmtp smtp(std::vector<bool>{false, false, false});
    const auto on_data = [&](Options& o) {
        mail_through(smtp)(o);
        o.quiet = true;
        share_database(o, data.path(), database);
    };
    // Held by pointer so that it can be stopped in the middle of the test, to make the last server
    // a restart.
    auto first = std::make_unique<TestServer>(true, "", providers::ProviderSettings{}, HttpLimits{}, on_data);
    Payments p(*first);
    const auto ws = p.workspace();
    const auto day = *parse_date("2027-01-04");
    // The zone is five hours behind UTC on this date, so nine is 14:00 UTC.
    const auto nine = local_midnight("America/New_York", day) + 9 * 3600;
    const auto send_due = [&](TestServer& server, Seconds now) {
        auto db = server.app().pool().acquire();
        return digests::send_due(*db, server.app().mailer(), now, [](const std::string&) {});
    };
    const auto set_digest = [&](bool on) {
        auto db = first->app().pool().acquire();
        db->exec("UPDATE workspaces SET digest_enabled = ? WHERE id = ?", on, ws);
    };

    set_digest(false);
    EXPECT_EQ(send_due(*first, nine + 60), 0u) << "off";
    set_digest(true);
    EXPECT_EQ(send_due(*first, nine - 1), 0u) << "08:59:59 in New York";
    // Nine o'clock itself already counts as due, while one second earlier does not.
    EXPECT_EQ(send_due(*first, nine), 1u);
    {
        TestServer second(true, "", {}, {}, on_data);
        ASSERT_EQ(second.get("/api/config").status, 200);  // serving, so it stops cleanly
        EXPECT_EQ(send_due(second, nine + 3600), 0u) << "another server on the same database";
    }
    first.reset();
    TestServer restarted(true, "", {}, {}, on_data);
    EXPECT_EQ(send_due(restarted, nine + 7200), 0u) << "after a restart";
    {
        auto db = restarted.app().pool().acquire();
        // The snooze ends two days after the first nine o'clock, so at nine on the next day all
        // notifications are still hidden.
        db->exec("UPDATE notifications SET snoozed_until = ? WHERE workspace_id = ?", nine + 2 * 86400, ws);
    }
    EXPECT_EQ(send_due(restarted, nine + 86400), 0u) << "nothing needs attention the next day";
    {
        auto db = restarted.app().pool().acquire();
        db->exec("UPDATE notifications SET snoozed_until = NULL WHERE workspace_id = ?", ws);
    }
    // The empty attempt at nine did not use up the day. Once the snooze is cleared, the digest
    // goes out a minute later.
    EXPECT_EQ(send_due(restarted, nine + 86400 + 60), 1u) << "something does, later that day";
    // 09:00 is read on the wall clock: New York falls back on 7 November 2027.
    EXPECT_EQ(send_due(restarted, *parse_timestamp("2027-11-07T13:30:00Z")), 0u) << "08:30 EST";
    EXPECT_EQ(send_due(restarted, *parse_timestamp("2027-11-07T14:00:00Z")), 1u) << "09:00 EST";

    const auto& transcript = smtp.transcript();
    EXPECT_NE(transcript.find("RCPT TO:<hello@northwind.example>"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Subject: Your daily attention list"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("Friday Close is ready"), std::string::npos) << transcript;
}

TEST(Mail, WithoutATransportTheOutboxLogsTheLinkOnce) {
    TestServer server(true, "", {}, {}, [](Options& o) { o.quiet = false; });
    EXPECT_FALSE(server.app().mailer().has_transport());
    EXPECT_NE(server.app().mailer().describe().find("development outbox"), std::string::npos);
    Response sent;
    const auto log = logged_during([&] { sent = ask_for_link(server, "dev@example.com"); });
    ASSERT_EQ(sent.status, 200);
    const auto token = token_in(log);
    // An empty token would be found in each line and spoil the count below.
    ASSERT_FALSE(token.empty()) << log;
    std::size_t lines_with_token = 0;
    std::istringstream lines(log);
    // Adds one for each line that holds the token. Exactly one is expected, the outbox line, so no
    // other line logged for the request may repeat it.
    for (std::string line; std::getline(lines, line);) lines_with_token += line.find(token) != std::string::npos;
    EXPECT_EQ(lines_with_token, 1u) << log;
}

}  // namespace
}  // namespace kes::server::testing
