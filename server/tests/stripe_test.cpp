// The test-mode payment provider against a fake of its API on loopback:
// account setup, issuing, saved cards, charges, reconcile and signed webhooks.

#include <gtest/gtest.h>

#include <ctime>

#include "fake_stripe.h"
#include "payment_fixture.h"
#include "services/accounts.h"
#include "storage/accounts_store.h"

namespace kes::server::testing {
namespace {

// A fresh sandbox workspace with a client, reviewed work and an issued invoice.
struct Sandbox {
    // Both are references, so the fake and the server must outlive the sandbox. The tests declare
    // them first, and they are therefore destroyed last.
    FakeStripe& stripe;
    TestServer& server;
    std::string cookie;
    std::string client;
    std::string hourly;

    // Sets the workspace up through the same HTTP calls a browser makes, in the order they depend
    // on each other: session, workspace, client, project. The check here is an EXPECT because a
    // fatal assertion returns from its function, which a constructor does not allow.
    Sandbox(FakeStripe& f, TestServer& s) : stripe(f), server(s) {
        std::string link;
        {
            // The block gives the connection back to the pool before the requests below need the
            // server.
            auto db = server.app().pool().acquire();
            // The sign-in token is taken straight from the service, so no mail has to be read.
            // Redeeming it in the next request yields the session cookie used from then on.
            link = accounts::create_sign_in_link(*db, {"owner@studio.example", "/today", "/onboard"}, std::time(nullptr)).token;
        }
        cookie = session_cookie_of(server.get("/api/auth/magic-link/verify?token=" + link));
        EXPECT_EQ(post("/api/onboard", {{"name", "Sandbox Studio"}, {"businessEmail", "owner@studio.example"},
                                        {"timezone", "UTC"}, {"defaultRate", 10'000}})
                      .status,
                  201);
        client = post("/api/v1/clients", {{"name", "Ledger & Co"}, {"email", "ap@ledger.example"}}).body["id"].get<std::string>();
        // The project needs the id of the client created just before. Its rate is 100.00 an hour,
        // and each draft below bills one hour of it.
        hourly = post("/api/v1/projects", {{"clientId", client}, {"name", "Work"}, {"model", "hourly"}, {"rate", 10'000}})
                     .body["id"]
                     .get<std::string>();
    }
    // Changes are sent with the app's own URL beside the cookie, while plain reads such as
    // `invoice` pass the cookie alone.
    Response post(const std::string& path, const Json& body, const std::string& key = "") {
        auto call = browser(cookie, server.app_url());
        call.key = key;
        return server.post(path, body, call);
    }
    // Returns the whole detail: the invoice itself is under "invoice", beside its lines,
    // operations, timeline and card profile. It is read anew on each call, so a value kept from
    // before a change is stale.
    Json invoice(const std::string& id) { return server.get("/api/v1/invoices/" + id, browser(cookie)).body; }
    // Tracks one hour from `start`, marks it reviewed and puts it on a new invoice, whose id is
    // returned. A test that needs a second invoice passes another start.
    std::string draft(const char* start = "2026-03-02T09:00:00Z") {
        const auto begin = *parse_timestamp(start);
        const std::string entry = post("/api/v1/entries", {{"projectId", hourly},
                                                          {"description", "Ledger import"},
                                                          {"startedAt", format_timestamp(begin)},
                                                          {"endedAt", format_timestamp(begin + 3'600)}})
                                      .body["id"];
        // Version 1 is that of the entry just created. The review comes before the invoice, which
        // is to bill reviewed work.
        EXPECT_EQ(server.request("PATCH", "/api/v1/entries/" + entry, {{"version", 1}, {"reviewed", true}},
                                 browser(cookie, server.app_url()))
                      .status,
                  200);
        return post("/api/v1/invoices", {{"clientId", client}, {"timeEntryIds", {entry}}}).body["id"];
    }
    // Reads the invoice first, so the revision and total being confirmed are the current ones. The
    // response is returned unchecked because several tests expect a refusal.
    Response approve(const std::string& id, const char* action) {
        const auto i = invoice(id)["invoice"];
        return post("/api/v1/invoices/" + id + "/approve",
                    {{"revision", i["revision"]}, {"action", action}, {"confirmedTotal", i["total"]}});
    }
    // Runs the worker with the fake's settings until the queue settles.
    void settle() {
        auto db = server.app().pool().acquire();
        const auto providers = providers::standard_providers(stripe.settings());
        // At most 500 rounds with 10 ms between them, so a queue that never empties fails after
        // some five seconds instead of hanging the suite.
        for (int i = 0; i < 500; ++i) {
            // The body is empty because the call does the work: it runs operations one after
            // another until it reports that there was none to run.
            while (issuance::run_next(*db, providers, wall_now(), server.app_url(), [](const auto&...) {})) {
            }
            // Only queued and processing operations hold this up. One that failed or waits to be
            // reconciled counts as settled, which the tests for declined and ambiguous charges
            // rely on.
            auto cur = db->query("SELECT COUNT(*) FROM payment_operations WHERE state IN ('queued', 'processing')");
            if (cur.next() && cur.get<std::int64_t>(0) == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // This records the failure without ending the test, so the checks after it still run and
        // may fail as well.
        ADD_FAILURE() << "the operations never settled";
    }
    // Approval only queues the operation, and the worker run by `settle` carries it out. The
    // invoice is therefore issued when this returns, not when the approval is answered.
    std::string issued(const char* start = "2026-03-02T09:00:00Z") {
        const auto id = draft(start);
        EXPECT_EQ(approve(id, "send").status, 200);
        settle();
        return id;
    }
    // Saves the client's card through the portal and the provider's completed setup session.
    void save_card(const std::string& invoice_id) {
        // The access URL ends in the portal token. Five is the length of "/pay/", so a URL ending
        // in "/pay/abc" gives "abc".
        const std::string url = post("/api/v1/invoices/" + invoice_id + "/access", Json::object()).body["url"];
        const auto token = url.substr(url.find("/pay/") + 5);
        // The client has no session in the workspace; the token in the path stands in for one.
        Call anonymous;
        anonymous.origin = "";
        const auto setup = server.post("/api/portal/" + token + "/setup", {{"accepted", true}}, anonymous);
        // A fatal assertion leaves this helper but not the test that called it, so a failure here
        // can be followed by others in the caller.
        ASSERT_EQ(setup.status, 200) << setup.text;
        // A position of 0 means that the address starts with the fake's own base, so the client is
        // sent to the provider.
        EXPECT_EQ(setup.body["url"].get<std::string>().find(stripe.base() + "/checkout/"), 0u);
        // The card is recorded from this event. Its metadata ties the session to the invoice, the
        // client and the terms accepted, and the event id contains the invoice id so that two
        // invoices do not share one.
        const auto done = stripe.deliver(server.port(), {{"id", "evt_setup_" + invoice_id},
                                                         {"type", "checkout.session.completed"},
                                                         {"data",
                                                          {{"object",
                                                            {{"id", "cs_1"},
                                                             {"mode", "setup"},
                                                             {"customer", "cus_1"},
                                                             {"setup_intent", "seti_1"},
                                                             {"metadata",
                                                              {{"invoice_id", invoice_id},
                                                               {"client_id", client},
                                                               {"terms", "saved-method-v1"}}}}}}}});
        // There may be no reply at all, so this is checked before the status is read.
        ASSERT_TRUE(done);
        EXPECT_EQ(done->status, 200) << done->body;
    }
};

// The event and the object it reports have separate ids: one names the delivery, the other the
// payment. The metadata is what leads the server to the invoice.
Json paid_event(const std::string& event_id, const std::string& invoice_id, std::int64_t amount,
                const std::string& object_id) {
    return {{"id", event_id},
            {"type", "invoice.paid"},
            {"data", {{"object", {{"id", object_id}, {"amount_paid", amount}, {"metadata", {{"invoice_id", invoice_id}}}}}}}};
}

// Follows one invoice from connecting the account to a paid charge. The same charge is tried
// before and after the card is saved, so consent is the one thing that changes between refusal and
// acceptance.
TEST(StripeTest, ConnectsIssuesOnTheHostedPageAndChargesASavedCardWithConsent) {
    FakeStripe stripe;
    TestServer server(false, "", stripe.settings());
    Sandbox s(stripe, server);

    const auto connect = s.post("/api/v1/stripe/connect", Json::object());
    ASSERT_EQ(connect.status, 200) << connect.text;
    EXPECT_EQ(connect.body["url"], stripe.base() + "/onboarding");
    // The fake's account changes first and the server learns of it through the refresh; the
    // snapshot then shows the new state.
    stripe.set_account_ready(true);
    ASSERT_EQ(s.post("/api/v1/stripe/refresh", Json::object()).status, 200);
    EXPECT_EQ(server.get(snapshot_path(), browser(s.cookie)).body["account"]["ready"], true);

    const auto id = s.issued();
    const auto issued = s.invoice(id)["invoice"];
    EXPECT_EQ(issued["provider"], "stripe_test");
    EXPECT_EQ(issued["issuance_state"], "issued");
    EXPECT_EQ(issued["provider_url"].get<std::string>().find(stripe.base() + "/hosted/"), 0u);

    // The refusal comes with the approval itself, so no operation is left behind to settle.
    EXPECT_EQ(s.approve(id, "charge").body["error"]["code"], "CONSENT_REQUIRED");
    s.save_card(id);
    EXPECT_EQ(s.invoice(id)["profile"]["card_suffix"], "4242");
    ASSERT_EQ(s.approve(id, "charge").status, 200);
    s.settle();
    const auto paid = s.invoice(id)["invoice"];
    EXPECT_EQ(paid["collection_state"], "paid");
    EXPECT_EQ(paid["paid_amount"], paid["total"]);
}

// The payment arrives in two parts, with a forged event before them, a repeat among them and a
// stale failure after them. The paid amount is read between the steps to show which of them
// counted.
TEST(StripeTest, WebhooksNeedTheSignatureAndApplyEachEventOnceInAnyOrder) {
    FakeStripe stripe;
    TestServer server(false, "", stripe.settings());
    Sandbox s(stripe, server);
    const auto id = s.issued();
    const std::int64_t total = s.invoice(id)["invoice"]["total"];

    // The event is well formed and would pay the invoice in full; just its signature is made with
    // another secret. That isolates the signature as the reason for the 400.
    const auto forged = stripe.deliver(server.port(), paid_event("evt_1", id, total, "in_a"), "whsec_wrong");
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 400);
    EXPECT_EQ(s.invoice(id)["invoice"]["paid_amount"], 0);

    // Part of it, twice: applied once.
    for (int i = 0; i < 2; ++i) ASSERT_EQ(stripe.deliver(server.port(), paid_event("evt_2", id, 4'000, "in_b"))->status, 200);
    EXPECT_EQ(s.invoice(id)["invoice"]["collection_state"], "partial");
    EXPECT_EQ(s.invoice(id)["invoice"]["paid_amount"], 4'000);
    // The rest after the 4'000 counted once. Had the repeat been applied too, the final amount
    // would exceed the total by 4'000.
    ASSERT_EQ(stripe.deliver(server.port(), paid_event("evt_3", id, total - 4'000, "in_c"))->status, 200);
    // A failure that arrives after the payment changes nothing.
    ASSERT_EQ(stripe.deliver(server.port(),
                             {{"id", "evt_0"},
                              {"type", "payment_intent.payment_failed"},
                              {"data", {{"object", {{"id", "pi_old"}, {"metadata", {{"invoice_id", id}}}}}}}})
                  ->status,
              200);
    const auto after = s.invoice(id)["invoice"];
    EXPECT_EQ(after["collection_state"], "paid");
    EXPECT_EQ(after["paid_amount"], total);

    // The three are evt_2, evt_3 and evt_0.
    const auto webhooks = server.get("/api/v1/operations", browser(s.cookie)).body["webhooks"];
    EXPECT_EQ(webhooks.size(), 3u);  // the forged one was never recorded, the repeat once
}

// The name of the amount field is a parameter because refunds report "amount_refunded" and
// disputes "amount".
Json charge_event(const std::string& event_id, const char* type, const std::string& invoice_id,
                  const std::string& charge_id, const char* amount_key, std::int64_t amount) {
    return {{"id", event_id},
            {"type", type},
            {"data", {{"object", {{"id", charge_id}, {amount_key, amount}, {"metadata", {{"invoice_id", invoice_id}}}}}}}};
}

// Takes the detail that `Sandbox::invoice` returns and looks for an action in its timeline,
// wherever it stands.
bool has_event(const Json& detail, const char* action) {
    for (const auto& e : detail["timeline"]) {
        if (e["action"] == action) return true;
    }
    return false;
}

// Two payments of the full total meet on one invoice. Neither may be dropped, since the client
// really paid both; the surplus must show until it is refunded.
TEST(StripeTest, AChargeRacingAPaymentIsRecordedWholeAndTheExcessNeedsARefund) {
    FakeStripe stripe;
    TestServer server(false, "", stripe.settings());
    Sandbox s(stripe, server);
    const auto id = s.issued();
    s.save_card(id);
    const std::int64_t total = s.invoice(id)["invoice"]["total"];

    // The client pays the hosted invoice while the approved charge is with the provider.
    int delivered = 0;
    // The callback runs inside `settle`, while the fake handles the charge, so the payment lands
    // after the worker has begun. `delivered` starts at 0, so the check below also fails if the
    // callback never ran.
    stripe.during_next_charge([&] { delivered = stripe.deliver(server.port(), paid_event("evt_race", id, total, "in_race"))->status; });
    ASSERT_EQ(s.approve(id, "charge").status, 200);
    s.settle();
    ASSERT_EQ(delivered, 200);
    ASSERT_EQ(stripe.charges(), 1);

    auto detail = s.invoice(id);
    // Both payments are recorded in full: with a total of 10'000, the invoice shows 20'000 paid
    // and 10'000 to give back.
    EXPECT_EQ(detail["invoice"]["paid_amount"], 2 * total);
    EXPECT_EQ(detail["invoice"]["collection_state"], "needs_refund");
    EXPECT_TRUE(has_event(detail, "payment.overpaid"));
    // An overpaid invoice adds nothing to what is owed; it must not count as a negative amount and
    // hide the debt of others.
    const auto outstanding = server.get(snapshot_path(), browser(s.cookie)).body["metrics"]["outstanding"];
    EXPECT_EQ(outstanding, 0);

    // Giving the excess back leaves it paid, and nothing more can be charged.
    auto db = server.app().pool().acquire();
    // The charge's payment is told from the hosted one by its reference, as the latter was
    // delivered as "in_race". The refund below has to name the charge it belongs to.
    auto cur = db->query("SELECT provider_ref FROM payments WHERE invoice_id = ? AND provider_ref LIKE 'pi_%'", id);
    ASSERT_TRUE(cur.next());
    const auto intent = cur.get<std::string>(0);
    ASSERT_EQ(stripe.deliver(server.port(), charge_event("evt_back", "charge.refunded", id, intent, "amount_refunded", total))->status,
              200);
    EXPECT_EQ(s.invoice(id)["invoice"]["collection_state"], "paid");
    EXPECT_EQ(s.approve(id, "charge").status, 409);
}

// The order is the point: approve, then pay, then run the worker. The amount due must be looked at
// again when the operation runs, because the approval was given while the total was still open.
TEST(StripeTest, AChargeApprovedBeforeAPaymentIsNotMadeOnceNothingIsDue) {
    FakeStripe stripe;
    TestServer server(false, "", stripe.settings());
    Sandbox s(stripe, server);
    const auto id = s.issued();
    s.save_card(id);
    const std::int64_t total = s.invoice(id)["invoice"]["total"];
    ASSERT_EQ(s.approve(id, "charge").status, 200);
    ASSERT_EQ(stripe.deliver(server.port(), paid_event("evt_first", id, total, "in_first"))->status, 200);
    s.settle();
    EXPECT_EQ(stripe.charges(), 0);
    const auto detail = s.invoice(id);
    EXPECT_EQ(detail["invoice"]["paid_amount"], total);
    EXPECT_EQ(detail["invoice"]["collection_state"], "paid");
}

// Refund reports carry a running total, so the server has to record the difference from what it
// already has, not the amount as it stands.
TEST(StripeTest, RefundsFollowTheRunningTotalOfEachChargeAndDisputesMarkTheInvoice) {
    FakeStripe stripe;
    TestServer server(false, "", stripe.settings());
    Sandbox s(stripe, server);
    // A function rather than a value, so that each use reads a fresh snapshot.
    const auto metrics = [&] { return server.get(snapshot_path(), browser(s.cookie)).body["metrics"]; };

    const auto refunded = s.issued();
    const std::int64_t total = s.invoice(refunded)["invoice"]["total"];
    ASSERT_EQ(stripe.deliver(server.port(), paid_event("evt_pay", refunded, total, "in_pay"))->status, 200);
    // Refunded in two steps; the provider reports the running total each time, and the first report comes again late.
    struct Step {
        const char* event;
        std::int64_t running_total;
        const char* state;
    };
    // With a total of 10'000 the reports say 3'333, 10'000 and 3'333 again, and the refunds
    // recorded are 3'333, 6'667 and nothing. The late report has an id of its own, so it is the
    // running total, not the event id, that keeps it from counting.
    const Step steps[] = {{"evt_r1", total / 3, "paid"}, {"evt_r2", total, "refunded"}, {"evt_r1_late", total / 3, "refunded"}};
    for (const auto& step : steps) {
        ASSERT_EQ(stripe.deliver(server.port(),
                                 charge_event(step.event, "charge.refunded", refunded, "ch_pay", "amount_refunded",
                                              step.running_total))
                      ->status,
                  200);
        EXPECT_EQ(s.invoice(refunded)["invoice"]["collection_state"], step.state) << step.event;
    }
    auto db = server.app().pool().acquire();
    // Adding up the reports as they came would give more than the total; the recorded steps must
    // sum to exactly the total.
    auto cur = db->query("SELECT SUM(amount) FROM payment_adjustments WHERE invoice_id = ? AND kind = 'refund'", refunded);
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::int64_t>(0), total);

    // Another hour of the same project at the same rate, so the total read from the first invoice
    // holds for this one too.
    const auto disputed = s.issued("2026-03-03T09:00:00Z");
    ASSERT_EQ(stripe.deliver(server.port(), paid_event("evt_pay2", disputed, total, "in_pay2"))->status, 200);
    ASSERT_EQ(stripe.deliver(server.port(),
                             charge_event("evt_d", "charge.dispute.created", disputed, "dp_1", "amount", total))
                  ->status,
              200);
    EXPECT_EQ(s.invoice(disputed)["invoice"]["collection_state"], "disputed");
    EXPECT_TRUE(has_event(s.invoice(disputed), "payment.disputed"));

    // Neither a refunded nor a disputed invoice is awaiting payment.
    EXPECT_EQ(metrics()["outstanding"], 0);
}

// A discount as large as the subtotal brings the total to zero. Such an invoice must end up issued
// and paid without a payment or a call to the provider.
TEST(StripeTest, AnInvoiceWithNothingToPaySettlesAtIssuanceWithoutTheProvider) {
    FakeStripe stripe;
    TestServer server(false, "", stripe.settings());
    Sandbox s(stripe, server);
    const auto id = s.draft();
    const auto draft = s.invoice(id);
    // Revision 1 is that of the fresh draft, and the line is named by its existing id. `approve`
    // reads the invoice again afterwards and so confirms the new revision and the zero total.
    const auto revised = server.request("PATCH", "/api/v1/invoices/" + id,
                                        {{"revision", 1},
                                         {"memo", ""},
                                         {"discount", draft["invoice"]["subtotal"]},
                                         {"lines", {{{"id", draft["lines"][0]["id"]}, {"description", "Ledger import"}}}}},
                                        browser(s.cookie, server.app_url()));
    ASSERT_EQ(revised.status, 200) << revised.text;
    // The count is taken before the approval and compared at the end, so calls made earlier do not
    // matter.
    const auto calls = stripe.calls();
    ASSERT_EQ(s.approve(id, "send").status, 200);
    s.settle();
    const auto detail = s.invoice(id);
    EXPECT_EQ(detail["invoice"]["total"], 0);
    EXPECT_EQ(detail["invoice"]["issuance_state"], "issued");
    EXPECT_EQ(detail["invoice"]["collection_state"], "paid");
    EXPECT_TRUE(has_event(detail, "payment.not_required"));
    EXPECT_EQ(stripe.calls(), calls);
}

// The signature is right and the content is not, so the event gets past the first check and fails
// on reading. It is still recorded, unlike a forged one, so the owner can see it.
TEST(StripeTest, ASignedEventWithUnreadableDataIsRefusedAndListedAsFailed) {
    FakeStripe stripe;
    TestServer server(false, "", stripe.settings());
    Sandbox s(stripe, server);
    // Connecting creates the provider account whose id the events carry.
    ASSERT_EQ(s.post("/api/v1/stripe/connect", Json::object()).status, 200);
    std::string account;
    {
        auto db = server.app().pool().acquire();
        // The events' data cannot be read, so no metadata in it can lead to the workspace. The
        // account id at the top level is what lets them appear in this workspace's list.
        auto cur = db->query("SELECT account_id FROM provider_accounts");
        ASSERT_TRUE(cur.next());
        account = cur.get<std::string>(0);
    }
    // Three ways to be malformed: data that is a string, data whose object is a string, and an
    // empty array.
    const Json bad_data[] = {"not an object", Json{{"object", "not an object"}}, Json::array()};
    int n = 0;
    for (const auto& data : bad_data) {
        const auto id = "evt_bad_" + std::to_string(++n);
        const auto r = stripe.deliver(server.port(), {{"id", id}, {"type", "invoice.paid"}, {"account", account}, {"data", data}});
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << data.dump();
    }
    const auto webhooks = server.get("/api/v1/operations", browser(s.cookie)).body["webhooks"];
    ASSERT_EQ(webhooks.size(), 3u) << webhooks.dump();
    for (const auto& hook : webhooks) {
        EXPECT_EQ(hook["state"], "failed");
        EXPECT_EQ(hook["error_code"], "malformed_event");
    }
}

// When the reply to a charge is lost, the server cannot know whether money moved. Charging again
// could take it twice, so new charges are refused until the provider has been asked.
TEST(StripeTest, AnAmbiguousChargeBlocksNewChargesUntilReconciled) {
    FakeStripe stripe;
    TestServer server(false, "", stripe.settings());
    Sandbox s(stripe, server);
    const auto id = s.issued();
    s.save_card(id);

    // The fake makes the charge and loses just the answer, which is why the count at the end is 1.
    stripe.set_next_charge(FakeStripe::NextCharge::LoseReply);
    ASSERT_EQ(s.approve(id, "charge").status, 200);
    s.settle();
    // The charge, beside the issue that came first.
    const auto charge = [&s, &id] {
        // Reads the invoice on each call, so it shows the current state. Without a charge in the
        // list it returns a null value, and the comparison on the state then fails.
        const auto detail = s.invoice(id);
        for (const auto& op : detail["operations"]) {
            if (op["kind"] == "charge") return op;
        }
        return Json();
    };
    auto detail = s.invoice(id);
    EXPECT_EQ(charge()["state"], "reconcile");
    // The invoice is shown neither as paid nor as failed while the outcome is unknown.
    EXPECT_EQ(detail["invoice"]["collection_state"], "processing");
    EXPECT_EQ(s.approve(id, "charge").body["error"]["code"], "RECONCILE_REQUIRED");

    ASSERT_EQ(s.post("/api/v1/invoices/" + id + "/reconcile", Json::object()).status, 200);
    detail = s.invoice(id);
    EXPECT_TRUE(detail["operations"].empty());  // settled
    EXPECT_EQ(detail["invoice"]["collection_state"], "paid");
    EXPECT_EQ(stripe.charges(), 1);  // found, not charged again
}

// Unlike a lost reply, a decline is a definite answer, so the operation ends as failed and nothing
// has to be reconciled before the next approval.
TEST(StripeTest, ADeclinedChargeFailsForGoodAndANewApprovalMayTryAgain) {
    FakeStripe stripe;
    TestServer server(false, "", stripe.settings());
    Sandbox s(stripe, server);
    const auto id = s.issued();
    s.save_card(id);
    struct Case {
        FakeStripe::NextCharge next;
        const char* collection;
        const char* error;
    };
    const Case cases[] = {
        {FakeStripe::NextCharge::Decline, "failed", "insufficient_funds"},
        {FakeStripe::NextCharge::NeedAuthentication, "authentication_required", "authentication_required"},
    };
    // All rounds use the same invoice and card, so the second approval also shows that the first
    // failure does not block it.
    for (const auto& c : cases) {
        stripe.set_next_charge(c.next);
        ASSERT_EQ(s.approve(id, "charge").status, 200) << c.collection;
        s.settle();
        const auto detail = s.invoice(id);
        int failed = 0;
        // Each match adds one. The error code is compared as well, so a failure of the other kind
        // in the list is not counted.
        for (const auto& op : detail["operations"]) failed += op["state"] == "failed" && op["error_code"] == c.error;
        EXPECT_EQ(failed, 1) << c.collection;
        EXPECT_EQ(detail["invoice"]["collection_state"], c.collection);
    }
    stripe.set_next_charge(FakeStripe::NextCharge::Succeed);
    ASSERT_EQ(s.approve(id, "charge").status, 200);
    s.settle();
    EXPECT_EQ(s.invoice(id)["invoice"]["collection_state"], "paid");
}

// The server is given working provider settings, so it is the demo mode, not a missing
// configuration, that keeps the calls away.
TEST(StripeTest, DemoWorkspacesNeverCallTheProvider) {
    FakeStripe stripe;
    TestServer server(true, "", stripe.settings());
    Payments b(server);
    const auto token = b.link(b.issued_invoice());
    // Connecting is refused outright, while the card setup below succeeds for the demo client
    // without the provider.
    EXPECT_EQ(server.post("/api/v1/stripe/connect", Json::object(), bearer(b.token)).status, 409);
    EXPECT_EQ(server.post("/api/portal/" + token + "/setup", {{"accepted", true}}, client_call()).status, 200);
    // Checked last, so it covers issuing the invoice and making its link as well as the two
    // requests above.
    EXPECT_EQ(stripe.calls(), 0);
}

}  // namespace
}  // namespace kes::server::testing
