// Approval of an invoice revision and the issuance worker behind it.

#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "billing/collection.h"
#include "payment_fixture.h"
#include "services/accounts.h"
#include "storage/accounts_store.h"
#include "storage/payment_store.h"

namespace kes::server::testing {
namespace {

// Approving just queues the work: the invoice is approved but not yet issued, with one operation
// pending. Nothing moves until drain() runs the worker, which gives the number, settles the
// operation and queues the mail.
TEST(Approval, SendQueuesTheDraftAndTheWorkerIssuesItOnceWithItsNumberAndMail) {
    TestServer server;
    Payments b(server);
    const auto id = b.draft_invoice();
    ASSERT_EQ(b.approve(id).status, 200);
    auto queued = b.invoice(id);
    EXPECT_EQ(queued["invoice"]["issuance_state"], "queued");
    EXPECT_EQ(queued["invoice"]["approval_state"], "approved");
    ASSERT_EQ(queued["operations"].size(), 1u);

    b.drain();
    const auto issued = b.invoice(id);
    EXPECT_EQ(issued["invoice"]["issuance_state"], "issued");
    EXPECT_EQ(issued["invoice"]["number"], "INV-0001");
    EXPECT_TRUE(issued["operations"].empty());  // settled: only the timeline keeps it
    // The settled operation leaves the invoice's reply but its row stays in the table as
    // succeeded.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM payment_operations WHERE invoice_id = ? AND state = 'succeeded'", id), 1);
    const auto ops = server.get("/api/v1/operations", bearer(b.token)).body["delivery"];
    int invoice_mails = 0;
    // Counts by kind, so deliveries of other kinds in the same list do not disturb the result.
    for (const auto& d : ops) invoice_mails += d["kind"] == "invoice" ? 1 : 0;
    EXPECT_EQ(invoice_mails, 1);
    // Once issued, "send" again is refused; the approval is not repeated.
    EXPECT_EQ(b.approve(id).status, 409);
}

// Each case departs from an acceptable request for a fresh draft in one respect, so the code names
// the check that refused it. Requests that conflict with the current state get 409, malformed ones
// 400.
TEST(Approval, RefusesWhatNoLongerMatchesOrCannotBeApproved) {
    TestServer server;
    Payments b(server);
    const auto id = b.draft_invoice();
    // Read from the server rather than written here, so that "other total" is wrong by exactly 1
    // and the remaining cases that send a total send the right one.
    const auto total = b.invoice(id)["invoice"]["total"].get<std::int64_t>();
    const auto path = "/api/v1/invoices/" + id + "/approve";
    struct Case {
        const char* name;
        Json body;
        int status;
        const char* code;
    };
    const Case cases[] = {
        {"stale revision", {{"revision", 2}, {"action", "send"}, {"confirmedTotal", total}}, 409, "VERSION_CONFLICT"},
        {"other total", {{"revision", 1}, {"action", "send"}, {"confirmedTotal", total + 1}}, 409, "TOTAL_CHANGED"},
        {"charge without consent", {{"revision", 1}, {"action", "charge"}, {"confirmedTotal", total}}, 409,
         "CONSENT_REQUIRED"},
        {"unknown action", {{"revision", 1}, {"action", "refund"}, {"confirmedTotal", total}}, 400, "INVALID_REQUEST"},
        {"no total", {{"revision", 1}, {"action", "send"}}, 400, "INVALID_REQUEST"},
    };
    for (const auto& c : cases) {
        const auto r = server.post(path, c.body, bearer(b.token));
        EXPECT_EQ(r.status, c.status) << c.name << " " << r.text;
        EXPECT_EQ(r.code(), c.code) << c.name;
    }
    // Still "local": none of the refusals above queued anything.
    EXPECT_EQ(b.invoice(id)["invoice"]["issuance_state"], "local");

    // A void invoice cannot be approved even though the request itself would match.
    ASSERT_EQ(server.post("/api/v1/invoices/" + id + "/void", Json::object(), bearer(b.token)).status, 200);
    EXPECT_EQ(b.approve(id).status, 409);
}

// Consent is recorded for the client, not the invoice, and must be there before the charge is
// approved; without it the same action gives CONSENT_REQUIRED. One approval then leads to both
// issuing and collecting when the queue is drained.
TEST(Approval, ChargeWithConsentIssuesAndCollectsTheTotal) {
    TestServer server;
    Payments b(server);
    const auto id = b.draft_invoice();
    ASSERT_EQ(server.post("/api/v1/demo/consent/" + b.client, Json::object(), bearer(b.token)).status, 200);
    EXPECT_EQ(b.invoice(id)["profile"]["consent"], true);
    ASSERT_EQ(b.approve(id, "charge").status, 200);
    b.drain();
    const auto paid = b.invoice(id)["invoice"];
    EXPECT_EQ(paid["issuance_state"], "issued");
    EXPECT_EQ(paid["collection_state"], "paid");
    // Compared with the invoice's own total, so the test holds whatever the draft adds up to.
    EXPECT_EQ(paid["paid_amount"], paid["total"]);
    EXPECT_EQ(b.approve(id, "charge").status, 409);  // paid: nothing more to collect
}

// Covers two kinds of movement, approving an invoice and adjusting a prepaid bucket, with the same
// aged sign-in.
TEST(Approval, MoneyMovementsNeedARecentSignIn) {
    TestServer server;
    Payments b(server);
    const auto id = b.draft_invoice();
    {
        auto db = server.app().pool().acquire();
        // Sixteen minutes back is just past the 15 that the refusal names. The block gives the
        // connection back to the pool before the requests start.
        db->exec("UPDATE credentials SET signed_in_at = signed_in_at - 16 * 60");
    }
    const auto refused = b.approve(id);
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.code(), "REAUTHENTICATION_REQUIRED");
    EXPECT_NE(refused.message().find("15 minutes"), std::string::npos);
    // The adjustment needs a bucket to act on. It is set up after the sign-in has been aged, so
    // the refusal below concerns the adjustment.
    const auto prepaid = b.project("prepaid", 12'000, 0);
    const auto bucket = b.post("/api/v1/buckets", {{"projectId", prepaid}, {"name", "Hours"}, {"seconds", 3'600},
                                                   {"price", 1'000}, {"expiresAt", nullptr}});
    const auto adjusted = server.post("/api/v1/buckets/" + bucket + "/adjust",
                                      {{"seconds", 600}, {"reason", "Goodwill hours"}}, bearer(b.token));
    EXPECT_EQ(adjusted.code(), "REAUTHENTICATION_REQUIRED");
    // The refused approval left the draft untouched.
    EXPECT_EQ(b.invoice(id)["invoice"]["issuance_state"], "local");
}

// Minting a device token must not renew the sign-in. Tried from both kinds of parent, a bearer
// token and a browser session: the device is created, but its token is refused for approval
// because it takes over the parent's sign-in time.
TEST(Approval, ATokenMintedByAnOldCredentialIsNoFresherThanItsSignIn) {
    TestServer server;
    Payments b(server);
    const auto id = b.draft_invoice();
    std::string cookie;
    {
        auto db = server.app().pool().acquire();
        auto cur = db->query("SELECT user_id FROM credentials LIMIT 1");
        ASSERT_TRUE(cur.next());
        const auto user = cur.get<std::string>(0);
        cookie = accounts::issue_browser_session(*db, user, wall_now()).token;
        // Runs after the browser session is issued, and without a WHERE, so both parents are aged
        // by 20 minutes. Done earlier, the new session would still count as fresh.
        db->exec("UPDATE credentials SET signed_in_at = signed_in_at - 20 * 60");
    }
    const Call parents[] = {bearer(b.token), browser(cookie, server.app_url())};
    for (const auto& parent : parents) {
        const auto minted = server.post("/api/v1/devices", {{"name", "My desktop"}, {"kind", "desktop"}}, parent);
        ASSERT_EQ(minted.status, 201) << minted.text;
        // Sends the current revision and total, so a mismatch cannot be the cause of the refusal.
        const auto detail = b.invoice(id)["invoice"];
        const auto approved = server.post(
            "/api/v1/invoices/" + id + "/approve",
            {{"revision", detail["revision"]}, {"action", "send"}, {"confirmedTotal", detail["total"]}},
            bearer(minted.body["token"].get<std::string>()));
        EXPECT_EQ(approved.code(), "REAUTHENTICATION_REQUIRED") << parent.cookie;
    }
    EXPECT_EQ(b.invoice(id)["invoice"]["issuance_state"], "local");
}

// A job claimed by a worker that then stops must be neither lost nor done twice. The test claims
// it by hand, lets a second worker finish it, then replays the first claim.
TEST(IssuanceWorker, AJobWhoseWorkerDiedIsTakenAgainAfterItsLeaseAndDoneOnce) {
    TestServer server;
    Payments b(server);
    const auto id = b.draft_invoice();
    ASSERT_EQ(b.approve(id).status, 200);
    const auto providers = providers::standard_providers({});
    // Declared outside the block because the old claim is carried out again at the end, long after
    // its connection has been returned.
    std::optional<store::OperationRow> dead;
    {
        // A worker claimed it long ago and died: its lease has run out.
        auto db = server.app().pool().acquire();
        // Dating the claim in the past lets the lease run out without the test having to wait.
        dead = issuance::claim_next(*db, "worker-that-died", wall_now() - 1'000, 10);
    }
    ASSERT_TRUE(dead.has_value());
    b.drain(providers);
    EXPECT_EQ(b.invoice(id)["invoice"]["number"], "INV-0001");
    // Two attempts: the abandoned claim counts as well as the one that finished.
    EXPECT_EQ(b.count("SELECT attempts FROM payment_operations WHERE invoice_id = ?", id), 2);

    // The dead worker comes back and finishes its old claim: nothing is written.
    {
        auto db = server.app().pool().acquire();
        // Passes the row as it was claimed, before the second worker took the job over; that
        // outdated claim is what must stop it from writing.
        issuance::carry_out(*db, providers, *dead, wall_now(), server.app_url(), [](const auto&...) {});
    }
    // A second issue would have moved the counter to 2 and this count to 0. The next two checks do
    // the same for the mail and the timeline.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM invoice_counters WHERE workspace_id = ? AND last_number = 1",
                      b.workspace()),
              1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM deliveries WHERE workspace_id = ? AND kind = 'invoice'", b.workspace()), 1);
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM invoice_events WHERE invoice_id = ? AND action = 'invoice.issued'", id), 1);
}

// Two races in turn: eight approvals at once, then four workers on the resulting queue. Numbers
// must come out as 1 to 8 whatever the order in which invoices are taken.
TEST(IssuanceWorker, NumbersAreGapFreeAndUniqueWhenWorkersRace) {
    TestServer server;
    Payments b(server);
    constexpr int kInvoices = 8;
    std::vector<std::string> ids;
    for (int i = 0; i < kInvoices; ++i) {
        // Gives each draft its own day, 2026-03-01 to 2026-03-08. The padding switches at i = 9,
        // where the day becomes "10".
        const auto start = "2026-03-" + std::string(i < 9 ? "0" : "") + std::to_string(i + 1) + "T09:00:00Z";
        ids.push_back(b.draft_invoice(start.c_str()));
    }
    // Approvals arrive at once from several callers, then several workers race for the queue.
    std::vector<std::thread> threads;
    for (const auto& id : ids) threads.emplace_back([&b, id] { EXPECT_EQ(b.approve(id).status, 200); });
    // The approvals finish before the workers start, so the whole queue is there to compete for.
    for (auto& t : threads) t.join();
    threads.clear();
    const auto providers = providers::standard_providers({});
    for (int w = 0; w < 4; ++w) {
        threads.emplace_back([&server, &providers] {
            // Each worker thread takes its own connection, so they meet in the database and not on
            // a shared handle.
            auto db = server.app().pool().acquire();
            // Goes on until run_next reports that it took nothing.
            while (issuance::run_next(*db, providers, wall_now(), server.app_url(), [](const auto&...) {})) {
            }
        });
    }
    for (auto& t : threads) t.join();
    // Finishes whatever the four workers may have left, so the numbers below can be read.
    b.drain(providers);
    std::set<std::string> numbers;
    for (const auto& id : ids) numbers.insert(b.invoice(id)["invoice"]["number"].get<std::string>());
    std::set<std::string> expected;
    for (int i = 1; i <= kInvoices; ++i) expected.insert(billing::invoice_number(i));
    // Comparing sets catches both faults: a repeated number would leave fewer than eight entries,
    // and a gap would bring in one above 8.
    EXPECT_EQ(numbers, expected);
    // One mail for each invoice, so no invoice was issued twice under the race.
    EXPECT_EQ(b.count("SELECT COUNT(*) FROM deliveries WHERE workspace_id = ? AND kind = 'invoice'", b.workspace()),
              kInvoices);
}

}  // namespace
}  // namespace kes::server::testing
