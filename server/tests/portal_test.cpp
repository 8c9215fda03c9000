// The client's private invoice link and the portal behind it.

#include <gtest/gtest.h>

#include "payment_fixture.h"
#include "services/portal.h"

namespace kes::server::testing {
namespace {

// Takes one invoice from draft to opened link. The entry's id is kept because the last checks
// search the page for it as well as for the note.
TEST(Portal, ALinkOpensOnlyWhatTheClientMaySee) {
    TestServer server;
    Payments b(server);
    // A private note on the billed work must never reach the client.
    const auto entry = b.post("/api/v1/entries", {{"projectId", b.hourly},
                                                  {"description", "Ledger import"},
                                                  {"privateNote", "client was slow to reply"},
                                                  {"startedAt", "2026-03-02T09:00:00Z"},
                                                  {"endedAt", "2026-03-02T10:00:00Z"}});
    // A new entry is at version 1, so the patch names that version. ASSERT ends the test here on
    // failure, since the draft, the link and the page all build on this entry.
    ASSERT_EQ(b.patch("/api/v1/entries/" + entry, {{"version", 1}, {"reviewed", true}}).status, 200);
    const auto id = b.draft({{"clientId", b.client}, {"timeEntryIds", {entry}}}).body["id"].get<std::string>();
    // No link before the invoice is issued.
    EXPECT_EQ(server.post("/api/v1/invoices/" + id + "/access", Json::object(), bearer(b.token)).status, 409);
    ASSERT_EQ(b.approve(id).status, 200);
    // Approving only queues the issuing work. Until drain has run it, the link request could still
    // meet the 409 checked above.
    b.drain();

    const auto token = b.link(id);
    // 32 bytes are 256 bits, and at 6 bits a character they take 43 characters without padding.
    EXPECT_EQ(token.size(), 43u);  // 32 random bytes
    // count gives -1 when a query returns no row at all, so 0 means that the lookup ran and no
    // stored hash equals the plain token.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM invoice_links WHERE token_hash = ?", token), 0);  // only its hash is kept

    const auto page = server.get("/api/portal/" + token, client_call());
    ASSERT_EQ(page.status, 200) << page.text;
    EXPECT_EQ(page.body["invoice"]["id"], id);
    EXPECT_EQ(page.body["invoice"]["number"], "INV-0001");
    EXPECT_EQ(page.body["lines"].size(), 1u);
    EXPECT_TRUE(page.body["payments"].empty());
    EXPECT_TRUE(page.body["savedMethod"].is_null());
    // contains looks at the top level of the reply only. The two searches of the raw text below
    // cover every depth.
    for (const char* key : {"sources", "timeline", "operations", "profile"}) EXPECT_FALSE(page.body.contains(key)) << key;
    EXPECT_EQ(page.text.find("slow to reply"), std::string::npos);
    EXPECT_EQ(page.text.find(entry), std::string::npos);
}

// Expiry is reached by moving the stored time into the past, so the test needs no waiting and no
// fake clock.
TEST(Portal, ANewLinkReplacesTheOldAndLinksExpireAfterSevenDays) {
    TestServer server;
    Payments b(server);
    const auto id = b.issued_invoice();
    const auto first = b.link(id);
    const auto second = b.link(id);
    EXPECT_EQ(server.get("/api/portal/" + first, client_call()).code(), "LINK_UNAVAILABLE");
    EXPECT_EQ(server.get("/api/portal/" + second, client_call()).status, 200);
    // count returns the first column of the first row whatever it means. Here it reads a lifetime,
    // 604,800 seconds, not a number of rows.
    EXPECT_EQ(b.count("SELECT expires_at - created_at FROM invoice_links WHERE invoice_id = ?", id), 7 * 86'400);
    {
        // The inner block gives the connection back to the pool before the next request may need
        // one.
        auto db = server.app().pool().acquire();
        db->exec("UPDATE invoice_links SET expires_at = ? WHERE invoice_id = ?", wall_now() - 1, id);
    }
    const auto expired = server.get("/api/portal/" + second, client_call());
    EXPECT_EQ(expired.status, 404);
    EXPECT_EQ(expired.message(), "This invoice link is unavailable.");
}

// link_open takes both times as arguments, so the boundary can be checked to the second without a
// server.
TEST(Portal, ALinkClosesAtExactlySevenDays) {
    const Seconds made = 1'700'000'000;
    const Seconds expires = made + portal::kLinkLifetime;
    struct Case {
        Seconds now;
        bool open;
    };
    // The expiry second itself is already closed: at 604,799 seconds of age the link opens, at
    // 604,800 it does not.
    const Case cases[] = {{made, true}, {made + 7 * 86'400 - 1, true}, {made + 7 * 86'400, false}, {made + 8 * 86'400, false}};
    for (const auto& c : cases) EXPECT_EQ(portal::link_open(expires, c.now), c.open) << c.now - made;
}

TEST(Portal, DemoPaymentPaysWhatIsDueOnceEvenWhenClickedTwice) {
    TestServer server;
    Payments b(server);
    const auto id = b.issued_invoice();
    const auto token = b.link(id);
    const auto pay = "/api/portal/" + token + "/demo-pay";

    // A declined card is still a handled request, hence status 200. The failure shows in the
    // invoice's collection state, and the invoice stays payable for the next attempt.
    const auto declined = server.post(pay, {{"outcome", "decline"}}, client_call("key-decline"));
    ASSERT_EQ(declined.status, 200) << declined.text;
    EXPECT_EQ(server.get("/api/portal/" + token, client_call()).body["invoice"]["collection_state"], "failed");

    // A double click sends the same key twice: one payment, the same reply.
    const auto first = server.post(pay, {{"outcome", "success"}}, client_call("key-pay"));
    const auto again = server.post(pay, {{"outcome", "success"}}, client_call("key-pay"));
    ASSERT_EQ(first.status, 200) << first.text;
    EXPECT_EQ(again.status, 200);
    // The whole body is compared, so a repeated key must bring back the first reply and not a
    // newly built one.
    EXPECT_EQ(again.text, first.text);
    // A new click once paid is refused: nothing is due.
    const auto later = server.post(pay, {{"outcome", "success"}}, client_call("key-later"));
    EXPECT_EQ(later.code(), "NOTHING_DUE");

    const auto page = server.get("/api/portal/" + token, client_call()).body;
    EXPECT_EQ(page["invoice"]["collection_state"], "paid");
    // Of the four calls above only one leaves a payment: the decline, the repeated key and the
    // late click add none.
    ASSERT_EQ(page["payments"].size(), 1u);
    EXPECT_EQ(page["payments"][0]["amount"], page["invoice"]["total"]);
    EXPECT_EQ(page["payments"][0]["provider"], "demo");
    // Whole days since 1970. The range of three days on either side keeps the payment inside it
    // even when midnight passes during the test.
    const auto today = wall_now() / 86'400;
    const auto snapshot = server
                              .get("/api/v1/snapshot?from=" + format_date(today - 3) + "&to=" + format_date(today + 3),
                                   bearer(b.token))
                              .body;
    EXPECT_EQ(snapshot["metrics"]["cash"], page["invoice"]["total"]);
    EXPECT_EQ(snapshot["metrics"]["outstanding"], 0);
    const auto project = find_by_id(snapshot["projects"], b.hourly);
    EXPECT_EQ(project["cash"], page["invoice"]["total"]);
    EXPECT_EQ(project["realized_rate"], 10'000);  // one hour billed at 100.00, all of it paid
    const auto csv = server.get("/api/v1/exports/payments", bearer(b.token)).text;
    EXPECT_NE(csv.find(id), std::string::npos);
}

// The same accepted value of false is refused by setup and taken by revoke-consent: giving consent
// needs the box, withdrawing it does not.
TEST(Portal, CardConsentIsSavedAndRevokedWithoutTheBoxForRevoking) {
    TestServer server;
    Payments b(server);
    const auto id = b.issued_invoice();
    const auto token = b.link(id);
    EXPECT_EQ(server.post("/api/portal/" + token + "/setup", {{"accepted", false}}, client_call()).status, 400);
    ASSERT_EQ(server.post("/api/portal/" + token + "/setup", {{"accepted", true}}, client_call()).status, 200);
    auto saved = server.get("/api/portal/" + token, client_call()).body["savedMethod"];
    EXPECT_EQ(saved["authorized"], true);
    EXPECT_EQ(saved["card_suffix"], "4242");
    ASSERT_EQ(server.post("/api/portal/" + token + "/revoke-consent", {{"accepted", false}}, client_call()).status, 200);
    EXPECT_EQ(server.get("/api/portal/" + token, client_call()).body["savedMethod"]["authorized"], false);
    // This invoice is already approved and issued, yet the expected code names the missing
    // consent, so a charge after revoking must be refused for that reason.
    EXPECT_EQ(b.approve(id, "charge").code(), "CONSENT_REQUIRED");
}

TEST(Portal, GuessingTokensIsCutOff) {
    TestServer server;
    Payments b(server);
    const auto token = b.link(b.issued_invoice());
    // The number of the first request answered with 429. It stays 0 when none is, which fails the
    // check after the loop.
    int refused_at = 0;
    for (int i = 1; i <= 40 && refused_at == 0; ++i) {
        // A guess has the length of a real token. The letters repeat after 26 requests (1 and 27
        // both give b), and a repeated guess counts like a new one.
        const auto guess = server.get("/api/portal/" + std::string(43, static_cast<char>('a' + i % 26)), client_call());
        if (guess.status == 429) refused_at = i;
    }
    // Thirty misses are answered and the next is refused. Making the link above went through the
    // owner's API and used up none of them.
    EXPECT_EQ(refused_at, 31);
    // Keyed changes are counted too, though each is refused and leaves no change behind.
    {
        // Emptying the table lets the second loop start from zero; otherwise its first request
        // would already be refused.
        auto db = server.app().pool().acquire();
        db->exec("DELETE FROM portal_misses");
    }
    refused_at = 0;
    for (int i = 1; i <= 40 && refused_at == 0; ++i) {
        // Odd requests go to demo-pay and even ones to revoke-consent. The first thirty split into
        // 15 and 15, so a refusal at 31 shows that both routes feed one count.
        const auto path = "/api/portal/" + std::string(43, static_cast<char>('a' + i % 26)) +
                          (i % 2 ? "/demo-pay" : "/revoke-consent");
        // A fresh key each time keeps a stored reply from answering. The body carries the fields
        // of both routes, which leaves the token as the thing to refuse.
        const auto guess = server.post(path, {{"outcome", "success"}, {"accepted", true}}, client_call(new_uuid()));
        if (guess.status == 429) refused_at = i;
    }
    EXPECT_EQ(refused_at, 31);
    // From this address even a real link waits out the window.
    EXPECT_EQ(server.get("/api/portal/" + token, client_call()).status, 429);
}

TEST(Payments, ExternalPaymentSettlesTheRestAndAPaidBucketIsFunded) {
    TestServer server;
    Payments b(server);
    const auto prepaid = b.project("prepaid", 12'000, 0);
    // 36,000 seconds are ten hours, so the price of 120,000 comes to 12,000 an hour, the figure
    // given to the project.
    const auto bucket = b.post("/api/v1/buckets", {{"projectId", prepaid}, {"name", "Engineering hours"},
                                                   {"seconds", 36'000}, {"price", 120'000}, {"expiresAt", nullptr}});
    const auto id = b.draft({{"clientId", b.client}, {"bucketIds", {bucket}}}).body["id"].get<std::string>();
    ASSERT_EQ(b.approve(id).status, 200);
    b.drain();
    const auto path = "/api/v1/invoices/" + id + "/external-payment";
    // Two characters are too short for a reference. The refused call must leave the amount due, or
    // the next one could not succeed.
    EXPECT_EQ(server.post(path, {{"reference", "ab"}}, bearer(b.token)).status, 400);
    ASSERT_EQ(server.post(path, {{"reference", "Wire 2026-03-14"}}, bearer(b.token)).status, 200);
    // The external payment carries no amount: it settles all that is due, so a second one finds
    // nothing left.
    EXPECT_EQ(server.post(path, {{"reference", "Wire again"}}, bearer(b.token)).code(), "NOTHING_DUE");
    EXPECT_EQ(b.invoice(id)["invoice"]["collection_state"], "paid");
    const auto ledger = server.get("/api/v1/buckets/" + bucket + "/ledger", bearer(b.token)).body;
    // One grant only: neither of the refused payments may add hours to the bucket.
    ASSERT_EQ(ledger.size(), 1u);
    EXPECT_EQ(ledger[0]["kind"], "grant");
    EXPECT_EQ(ledger[0]["seconds"], 36'000);
    EXPECT_FALSE(find_by_id(b.snapshot()["buckets"], bucket)["activated_at"].is_null());
}

}  // namespace
}  // namespace kes::server::testing
