// Invoice drafts through the real server: exact amounts from chosen sources,
// locking while a source is on a live draft, revisions, review, voiding that
// releases every source, and isolation between workspaces.

#include <gtest/gtest.h>

#include "billing/money.h"
#include "billing_fixture.h"
#include "payment_fixture.h"
#include "services/project_totals.h"
#include "storage/entry_store.h"

namespace kes::server::testing {
namespace {

// Drives invoice drafts over HTTP against a real TestServer and reads the results back through
// snapshots and invoice details. The Billing fixture supplies a workspace, a client and an hourly
// project; tests add time entries, milestones or prepaid buckets, put them on a draft, then
// revise, void or try to approve it. Amounts are whole cents and tax is in hundredths of a
// percent. Some rows are written straight to the database, and those blocks end before the next
// request is made. A source on a live draft is locked until the draft is voided, which is why many
// tests check eligibility both before and after.
TEST(Invoices, ClientsWithoutTermsOfTheirOwnTakeTheWorkspacesTerms) {
    TestServer server;
    Billing b(server);
    {
        // The workspace's terms are set directly in the table, before the clients are made, so
        // that a client created without terms has 45 to take.
        auto db = server.app().pool().acquire();
        db->exec("UPDATE workspaces SET payment_terms = 45 WHERE id = ?", b.workspace());
    }
    const auto own = b.post("/api/v1/clients", {{"name", "Own terms"}, {"email", "a@own.example"}, {"paymentTerms", 7}});
    const auto plain = b.post("/api/v1/clients", {{"name", "No terms"}, {"email", "a@plain.example"}});
    // An edit that leaves the terms out keeps them.
    ASSERT_EQ(b.patch("/api/v1/clients/" + own, {{"name", "Own terms"}, {"email", "b@own.example"}}).status, 200);
    // Each call takes a fresh snapshot, so the values are those stored after the edit above.
    const auto terms_of = [&](const std::string& id) { return find_by_id(b.snapshot()["clients"], id)["payment_terms"]; };
    EXPECT_EQ(terms_of(own), 7);
    EXPECT_EQ(terms_of(plain), 45);

    // The project made next belongs to b.client, and the draft has to name the client whose work
    // it bills.
    b.client = plain;
    const auto project = b.project("hourly", 10'000, 0);
    const auto entry = b.work(project, "2026-03-02T09:00:00Z", 3600);
    const auto draft = b.draft({{"clientId", plain}, {"timeEntryIds", {entry}}});
    ASSERT_EQ(draft.status, 201) << draft.text;
    // The due time is noon UTC on the day 45 days after today's date in New York. Since `today` is
    // that date at 00:00 UTC, the difference is 45 whole days plus 12 hours, whatever the hour at
    // which the test runs.
    const auto due = *parse_timestamp(b.invoice(draft.body["id"])["invoice"]["due_at"].get<std::string>());
    const auto today = *parse_timestamp(format_date(local_day("America/New_York", wall_now())) + "T00:00:00Z");
    EXPECT_EQ(due - today, 45 * 86400 + 12 * 3600);
}

TEST(Invoices, ADraftBillsExactlyItsSourcesAndLocksThem) {
    TestServer server;
    Billing b(server);
    // At 10,000 cents an hour, 3,599 s is 9,997.2 cents and 1,801 s is 5,002.8. They round to
    // 9,997 and 5,003, so an error in rounding or in the order of adding would show in the
    // subtotal.
    const auto a = b.work(b.hourly, "2026-03-02T09:00:00Z", 3'599);
    const auto c = b.work(b.hourly, "2026-03-03T09:00:00Z", 1'801);
    // The last argument leaves this entry unreviewed, and the next one has a description of spaces
    // alone. Both count towards the project's unbilled value, yet neither may go on a draft.
    const auto unreviewed = b.work(b.hourly, "2026-03-04T09:00:00Z", 3'600, "Not looked at yet", false);
    const auto blank = b.work(b.hourly, "2026-03-05T09:00:00Z", 3'600, "   ");
    // Reads a new snapshot at each call, so the same check works before the draft and after it.
    const auto project_value = [&] { return find_by_id(b.snapshot()["projects"], b.hourly)["eligible_value"]; };
    ASSERT_EQ(project_value(), billing::time_amount(3'599, 10'000) + billing::time_amount(1'801, 10'000) +
                                   billing::time_amount(3'600, 10'000) + billing::time_amount(3'600, 10'000));
    EXPECT_TRUE(b.eligible(a));
    EXPECT_FALSE(b.eligible(unreviewed));
    EXPECT_FALSE(b.eligible(blank));

    for (const auto& refused : {unreviewed, blank}) {
        auto r = b.draft({{"clientId", b.client}, {"timeEntryIds", {refused}}});
        EXPECT_EQ(r.status, 409) << r.text;
    }
    // The ids are sent with the later entry first; the sources are expected back with the earlier
    // one first.
    auto created = b.draft({{"clientId", b.client}, {"timeEntryIds", {c, a}}});
    ASSERT_EQ(created.status, 201) << created.text;
    const std::string id = created.body["id"];

    const auto detail = b.invoice(id);
    const auto& invoice = detail["invoice"];
    // Each source rounds once (9,997 + 5,003 cents); the line adds them exactly.
    EXPECT_EQ(invoice["subtotal"], 15'000);
    EXPECT_EQ(invoice["total"], 15'000);
    EXPECT_EQ(invoice["issuance_state"], "local");
    EXPECT_EQ(invoice["approval_state"], "draft");
    EXPECT_EQ(invoice["revision"], 1);
    EXPECT_EQ(invoice["provider"], "demo");
    EXPECT_EQ(invoice["client_snapshot"]["email"], "ap@ledger.example");
    // No groupBy was sent, so both entries fall on one line for the project. Its quantity is 3,599
    // + 1,801 = 5,400 seconds, and its service dates run from the first entry's day to the last's.
    ASSERT_EQ(detail["lines"].size(), 1u);
    EXPECT_EQ(detail["lines"][0]["description"], "hourly work");
    EXPECT_EQ(detail["lines"][0]["quantity_seconds"], 5'400);
    EXPECT_EQ(detail["lines"][0]["service_start"], "2026-03-02");
    EXPECT_EQ(detail["lines"][0]["service_end"], "2026-03-03");
    ASSERT_EQ(detail["sources"].size(), 2u);
    EXPECT_EQ(detail["sources"][0]["time_entry_id"], a);
    EXPECT_EQ(detail["sources"][0]["amount"], 9'997);
    EXPECT_EQ(detail["sources"][0]["rate"], 10'000);
    EXPECT_EQ(detail["sources"][0]["billed_seconds"], 3'599);
    EXPECT_EQ(detail["timeline"][0]["action"], "draft.created");

    // Locked while on the draft: not editable, not on a second draft, not in the inbox, not unbilled value.
    const auto snap = b.snapshot();
    EXPECT_EQ(find_by_id(snap["entries"], a)["invoice_id"], id);
    EXPECT_EQ(find_by_id(snap["invoices"], id)["total"], 15'000);
    EXPECT_EQ(b.patch("/api/v1/entries/" + a, {{"version", 2}, {"description", "Changed"}}).code(), "ENTRY_LOCKED");
    EXPECT_EQ(b.draft({{"clientId", b.client}, {"timeEntryIds", {a}}}).code(), "SOURCE_LOCKED");
    EXPECT_FALSE(b.eligible(a));
    // The two billed entries have left the unbilled value, which goes from 35,000 cents to 20,000.
    // The unreviewed and the blank entry remain in it.
    EXPECT_EQ(project_value(), 2 * billing::time_amount(3'600, 10'000));
}

TEST(Invoices, EveryChangeIsANewRevisionAndTotalsFollowTheRules) {
    TestServer server;
    Billing b(server);
    const auto entry = b.work(b.hourly, "2026-03-02T09:00:00Z", 3'600);
    const std::string id = b.draft({{"clientId", b.client}, {"timeEntryIds", {entry}}}).body["id"];
    const std::string line = b.invoice(id)["lines"][0]["id"];
    // Sends a complete edit. `revision` is the one the caller believes to be current, and a save
    // succeeds only when it matches the stored one.
    const auto revise = [&](std::int64_t revision, std::int64_t discount, std::int64_t tax_bps, Json lines) {
        return b.patch("/api/v1/invoices/" + id, {{"revision", revision},
                                                   {"memo", "Thank you"},
                                                   {"dueAt", "2026-04-30T12:00:00Z"},
                                                   {"discount", discount},
                                                   {"taxBps", tax_bps},
                                                   {"lines", std::move(lines)}});
    };
    const Json one_line = Json::array({{{"id", line}, {"description", "Ledger import, March"}}});

    // Review changes the approval state but not the revision, so the save below still names
    // revision 1.
    EXPECT_EQ(server.post("/api/v1/invoices/" + id + "/review", Json::object(), bearer(b.token)).status, 200);
    EXPECT_EQ(b.invoice(id)["invoice"]["approval_state"], "review");
    // The discount comes off before tax is reckoned: 10,000 - 1,000 = 9,000 cents, then 825
    // hundredths of a percent of that. Adding the rounded 743 gives 9,743.
    auto saved = revise(1, 1'000, 825, one_line);
    ASSERT_EQ(saved.status, 200) << saved.text;
    const auto& invoice = saved.body["invoice"];
    EXPECT_EQ(invoice["revision"], 2);
    EXPECT_EQ(invoice["approval_state"], "draft");  // a change undoes the review
    EXPECT_EQ(invoice["discount"], 1'000);
    EXPECT_EQ(invoice["tax"], 743);  // 9,000 × 8.25 % = 742.5, half-up
    EXPECT_EQ(invoice["total"], 9'743);
    EXPECT_EQ(invoice["due_at"], "2026-04-30T12:00:00Z");
    EXPECT_EQ(saved.body["lines"][0]["description"], "Ledger import, March");
    EXPECT_EQ(saved.body["timeline"].back()["action"], "revision.saved");

    // The label is there for the failure message, since one loop checks all the replies.
    struct Refusal {
        const char* label;
        Response response;
        int status;
    };
    Json too_many = Json::array();
    for (int i = 0; i < 501; ++i) too_many.push_back({{"id", line}, {"description", "x"}});
    // The requests are sent one after another while this array is built, before any reply is
    // checked. A refusal must leave the revision at 2, or the entries after it would fail as stale
    // and hide their own reason. The message check below picks the discount case by its index, so
    // the order matters.
    const Refusal refusals[] = {
        {"stale revision", revise(1, 0, 0, one_line), 409},
        {"discount above the subtotal", revise(2, 10'001, 0, one_line), 400},
        {"no lines", revise(2, 0, 0, Json::array()), 400},
        {"501 lines", revise(2, 0, 0, too_many), 400},
        {"a line of another invoice", revise(2, 0, 0, Json::array({{{"id", new_uuid()}, {"description", "x"}}})), 400},
        {"a blank line", revise(2, 0, 0, Json::array({{{"id", line}, {"description", "  "}}})), 400},
        {"tax above 100 %", revise(2, 0, 10'001, one_line), 400},
    };
    for (const auto& r : refusals) EXPECT_EQ(r.response.status, r.status) << r.label << " " << r.response.text;
    EXPECT_EQ(refusals[1].response.message(), "The discount cannot be larger than the subtotal.");
    // None of the refused saves left a new revision behind.
    EXPECT_EQ(b.invoice(id)["invoice"]["revision"], 2);
    // A discount equal to the subtotal is allowed, one cent more is not. Nothing is left to tax,
    // so the total is 0 even at 8.25 %.
    EXPECT_EQ(revise(2, 10'000, 825, one_line).body["invoice"]["total"], 0);  // the whole subtotal off
}

TEST(Invoices, VoidingADraftReleasesEverySource) {
    TestServer server;
    Billing b(server);
    const auto entry = b.work(b.hourly, "2026-03-02T09:00:00Z", 5'400);
    const auto fixed = b.project("fixed", 0, 480'000);
    const auto prepaid = b.project("prepaid", 12'000, 0);
    const auto snap = b.snapshot();
    // Stays null when no milestone belongs to the fixed-price project, and the assertion after the
    // loop stops the test there.
    Json fee;
    for (const auto& m : snap["milestones"]) {
        if (m["project_id"] == fixed) fee = m;
    }
    ASSERT_FALSE(fee.is_null());  // a fixed-price project starts with a milestone for its whole fee
    EXPECT_EQ(fee["amount"], 480'000);
    EXPECT_EQ(fee["client_id"], b.client);
    const std::string milestone = fee["id"];
    EXPECT_EQ(b.draft({{"clientId", b.client}, {"milestoneIds", {milestone}}}).status, 409);  // not ready yet
    ASSERT_EQ(b.patch("/api/v1/milestones/" + milestone, {{"ready", true}}).status, 200);
    // 36,000 seconds are the 10 hours named in the line's description, priced at 120,000 cents as
    // a whole.
    const auto bucket = b.post("/api/v1/buckets", {{"projectId", prepaid}, {"name", "Engineering hours"},
                                                   {"seconds", 36'000}, {"price", 120'000}, {"expiresAt", nullptr}});

    // One source of each kind goes on the same draft. Time is grouped by day, while the milestone
    // and the bucket get a line each, so three lines are expected.
    auto created = b.draft({{"clientId", b.client},
                            {"groupBy", "date"},
                            {"timeEntryIds", {entry}},
                            {"milestoneIds", {milestone}},
                            {"bucketIds", {bucket}}});
    ASSERT_EQ(created.status, 201) << created.text;
    const std::string id = created.body["id"];
    const auto detail = b.invoice(id);
    ASSERT_EQ(detail["lines"].size(), 3u);
    EXPECT_EQ(detail["lines"][0]["description"], "Work on 2026-03-02");
    EXPECT_EQ(detail["lines"][1]["source_kind"], "milestone");
    EXPECT_EQ(detail["lines"][2]["description"], "Engineering hours · 10 prepaid hours");
    // 1.5 hours at 10,000 cents an hour are 15,000; with the fee and the bucket the total is
    // 615,000 cents.
    EXPECT_EQ(detail["invoice"]["total"], 15'000 + 480'000 + 120'000);
    // While it is on the draft, a milestone cannot be taken back to not ready, since the draft
    // already bills it.
    EXPECT_EQ(b.patch("/api/v1/milestones/" + milestone, {{"ready", false}}).status, 409);
    for (const auto& source : {entry, milestone, bucket}) EXPECT_FALSE(b.eligible(source));

    ASSERT_EQ(server.post("/api/v1/invoices/" + id + "/void", Json::object(), bearer(b.token)).status, 200);
    // Taken after the void; the snapshot from the start of the test would still show the old
    // state.
    const auto after = b.snapshot();
    EXPECT_EQ(find_by_id(after["invoices"], id)["issuance_state"], "void");
    EXPECT_TRUE(find_by_id(after["entries"], entry)["invoice_id"].is_null());
    EXPECT_TRUE(find_by_id(after["milestones"], milestone)["invoice_id"].is_null());
    EXPECT_TRUE(find_by_id(after["buckets"], bucket)["invoice_id"].is_null());
    for (const auto& source : {entry, milestone, bucket}) EXPECT_TRUE(b.eligible(source));
    EXPECT_EQ(b.invoice(id)["timeline"].back()["action"], "draft.voided");
    // A void invoice is history: it no longer changes, and the work can be drafted again.
    EXPECT_EQ(server.post("/api/v1/invoices/" + id + "/void", Json::object(), bearer(b.token)).status, 409);
    EXPECT_EQ(server.post("/api/v1/invoices/" + id + "/review", Json::object(), bearer(b.token)).status, 409);
    // The new draft proves the release in practice: a source still held by the void invoice would
    // be refused as locked.
    EXPECT_EQ(b.draft({{"clientId", b.client}, {"timeEntryIds", {entry}}, {"bucketIds", {bucket}}}).status, 201);
}

TEST(Invoices, AWorkspaceNeverReachesAnotherWorkspacesBilling) {
    TestServer server;
    Billing mine(server);
    Billing theirs(server);
    const auto entry = theirs.work(theirs.hourly, "2026-03-02T09:00:00Z", 3'600);
    const std::string id = theirs.draft({{"clientId", theirs.client}, {"timeEntryIds", {entry}}}).body["id"];

    EXPECT_EQ(server.get("/api/v1/invoices/" + id, bearer(mine.token)).status, 404);
    // The body names the invoice's true revision, so the 404 is not a complaint about a stale one.
    EXPECT_EQ(mine.patch("/api/v1/invoices/" + id, {{"revision", 1}, {"memo", ""}, {"lines", {{{"id", new_uuid()}, {"description", "x"}}}}})
                  .status,
              404);
    EXPECT_EQ(server.post("/api/v1/invoices/" + id + "/void", Json::object(), bearer(mine.token)).status, 404);
    // Their client and their work are unknown here, even with a client of my own.
    EXPECT_EQ(mine.draft({{"clientId", theirs.client}, {"timeEntryIds", {entry}}}).status, 404);
    EXPECT_EQ(mine.draft({{"clientId", mine.client}, {"timeEntryIds", {entry}}}).status, 404);
    EXPECT_TRUE(find_by_id(mine.snapshot()["invoices"], id).is_null());
    EXPECT_FALSE(mine.eligible(entry));
    // The void tried above from the other workspace left the draft as it was.
    EXPECT_EQ(theirs.invoice(id)["invoice"]["issuance_state"], "local");
}

TEST(Invoices, OneCapOnTheTotalHoldsForDraftsAndApprovalsAlike) {
    TestServer server;
    Billing b(server);
    // Checks the message as well as the status, because a 400 alone could come from some other
    // rule.
    const auto expect_capped = [](const Response& r) {
        EXPECT_EQ(r.status, 400) << r.text;
        EXPECT_EQ(r.message(), billing::kInvoiceTotalTooLarge);
    };
    // The rate is 100,000,000 cents an hour, so two hours come to 200,000,000 cents, above the
    // cap.
    const auto dear = b.project("hourly", 100'000'000, 0);
    const auto two_hours = b.work(dear, "2026-03-02T09:00:00Z", 2 * 3'600);
    expect_capped(b.draft({{"clientId", b.client}, {"timeEntryIds", {two_hours}}}));

    // An entry stored before entries were bounded, beside ten ordinary hours, never wraps into a small total.
    std::string ancient;
    {
        // The row goes in through the store and not over HTTP, so that it can have a span no
        // ordinary request is expected to carry. The transaction has to be committed before the
        // draft request, which may use another connection, can see the row.
        auto db = server.app().pool().acquire();
        db::Transaction tx(*db);
        store::EntryRow e;
        e.project_id = dear;
        e.description = "Since year 1";
        // The entry lasts 184,469,596,800 seconds. Multiplied by the rate that is about 1.84 ×
        // 10^19, twice what a signed 64-bit number holds, although the amount after dividing by
        // 3,600 would fit. Arithmetic that wrapped could turn this into a small or negative amount
        // and slip under the cap.
        e.started_at = -62'135'596'800;
        e.ended_at = 122'334'000'000;
        e.rate = 100'000'000;
        e.reviewed = true;
        ancient = store::insert_entry(*db, b.workspace(), e, 1'800'000'000);
        tx.commit();
    }
    const auto ten_hours = b.work(b.hourly, "2026-03-03T09:00:00Z", 10 * 3'600);
    expect_capped(b.draft({{"clientId", b.client}, {"timeEntryIds", {ancient, ten_hours}}}));

    // This draft is worth just 100,000 cents, so it is accepted. If it were refused, the id would
    // be an empty string and the approval below would fail its check.
    const auto id = b.draft({{"clientId", b.client}, {"timeEntryIds", {ten_hours}}}).body.value("id", "");
    // The confirmed total is far from the draft's own, but the cap is what gets reported, with the
    // same status and message as for a draft.
    const auto approve = server.post("/api/v1/invoices/" + id + "/approve",
                                     {{"revision", 1}, {"action", "send"}, {"confirmedTotal", 100'000'001}}, bearer(b.token));
    expect_capped(approve);
}

// The limit is on lines, not on sources: the same 501 sources are refused when they make 501 lines
// and accepted when they make two.
TEST(Invoices, ADraftStopsAtFiveHundredLines) {
    TestServer server;
    Billing b(server);
    std::vector<std::string> ids;
    {
        // The 500 entries are written in one transaction on one connection, which spares the test
        // 500 requests. They must be committed before the draft can name them.
        auto db = server.app().pool().acquire();
        db::Transaction tx(*db);
        const auto workspace = b.workspace();
        for (int day = 0; day < 500; ++day) {
            store::EntryRow e;
            e.project_id = b.hourly;
            e.description = "Daily check";
            // One entry falls on each of 500 consecutive days, so grouping by date gives each a
            // line of its own.
            e.started_at = *parse_timestamp("2024-01-01T09:00:00Z") + day * 86'400;
            e.ended_at = e.started_at + 900;
            e.rate = 10'000;
            e.reviewed = true;
            ids.push_back(project_totals::insert_entry(*db, workspace, e, e.ended_at));
        }
        tx.commit();
    }
    const auto fixed = b.project("fixed", 0, 1'000);
    std::string milestone;
    // Kept in a variable, so the loop below walks an array that lives as long as the loop does.
    const auto milestones_now = b.snapshot()["milestones"];
    for (const auto& m : milestones_now) {
        if (m["project_id"] == fixed) milestone = m["id"];
    }
    ASSERT_EQ(b.patch("/api/v1/milestones/" + milestone, {{"ready", true}}).status, 200);
    // 500 days and the milestone make 501 lines, one too many.
    auto refused = b.draft({{"clientId", b.client}, {"groupBy", "date"}, {"timeEntryIds", ids}, {"milestoneIds", {milestone}}});
    EXPECT_EQ(refused.status, 400) << refused.text;
    // The refused draft left nothing locked, so the next one can use the same ids.
    EXPECT_TRUE(b.eligible(ids.front()));
    // Without groupBy the 500 entries share the line of their project, and the milestone adds the
    // second.
    auto by_project = b.draft({{"clientId", b.client}, {"timeEntryIds", ids}, {"milestoneIds", {milestone}}});
    ASSERT_EQ(by_project.status, 201) << by_project.text;
    EXPECT_EQ(b.invoice(by_project.body["id"])["lines"].size(), 2u);
}

}  // namespace
}  // namespace kes::server::testing
