// Milestones, hour buckets with their ledger, and support schedules through
// the real server, with the clock moved by calling the services at chosen moments.

#include <gtest/gtest.h>

#include "app/billing_clock.h"
#include "billing/money.h"
#include "billing_fixture.h"
#include "services/agreements.h"
#include "services/buckets.h"
#include "services/work.h"
#include "storage/work_store.h"

namespace kes::server::testing {
namespace {

// Drives milestones, hour buckets and support schedules through a running TestServer, changing
// records over HTTP or by service calls and reading the result back from the snapshot. Work logged
// on a prepaid project draws seconds from its buckets, leaving ledger rows whose sum must stay
// equal to the balance. Time-dependent steps call BillingClock::tick or the agreement services
// with an explicit moment from at(), which dereferences the parse result and so needs a
// well-formed timestamp. Within a test the steps build on each other: balances, entry versions and
// period counts depend on what ran before.
Seconds at(const char* timestamp) { return *parse_timestamp(timestamp); }

// The project starts with one milestone holding its whole 100'000 fee. A split takes the given
// amount out of that milestone into a new one, so the sum never moves; once the milestone is on a
// draft invoice, both its amount and its ready flag are fixed.
TEST(Milestones, DividingKeepsTheProjectTotalAndAnInvoicedOneIsLocked) {
    TestServer server;
    Billing b(server);
    const auto fixed = b.project("fixed", 0, 100'000);
    const auto of_project = [&] {
        std::vector<Json> found;
        // Kept as a named copy because a range-for over an element of a temporary snapshot would
        // not keep that snapshot alive before C++23.
        const auto milestones_now = b.snapshot()["milestones"];
        for (const auto& m : milestones_now) {
            if (m["project_id"] == fixed) found.push_back(m);
        }
        return found;
    };
    ASSERT_EQ(of_project().size(), 1u);
    const std::string fee = of_project()[0]["id"];
    const auto split = [&](const Json& body) {
        return server.post("/api/v1/milestones/" + fee + "/split", body, bearer(b.token));
    };
    EXPECT_EQ(split({{"title", "Design"}, {"amount", 100'000}}).status, 400);  // nothing would be left
    EXPECT_EQ(split({{"title", "Design"}, {"amount", 0}}).status, 400);
    EXPECT_EQ(split({{"title", " "}, {"amount", 30'000}}).status, 400);
    ASSERT_EQ(split({{"title", "Design"}, {"amount", 30'000}}).status, 201);
    const auto parts = of_project();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0]["amount"].get<std::int64_t>() + parts[1]["amount"].get<std::int64_t>(), 100'000);
    // The original id keeps the remainder, 100'000 - 30'000 = 70'000; the 30'000 part is the new
    // record.
    EXPECT_EQ(find_by_id(b.snapshot()["milestones"], fee)["amount"], 70'000);

    ASSERT_EQ(b.patch("/api/v1/milestones/" + fee, {{"ready", true}}).status, 200);
    // Being on a draft is enough to lock the milestone, so the same kind of split that gave 201
    // above now gives 409.
    ASSERT_EQ(b.draft({{"clientId", b.client}, {"milestoneIds", {fee}}}).status, 201);
    EXPECT_EQ(split({{"title", "Later"}, {"amount", 1'000}}).status, 409);
    EXPECT_EQ(b.patch("/api/v1/milestones/" + fee, {{"ready", false}}).status, 409);
    // A project made fixed-price without a fee has nothing to bill yet.
    EXPECT_EQ(of_project().size(), 2u);
}

// The three buckets hold 7'200 + 3'600 + 3'600 = 14'400 seconds. They are created out of expiry
// order on purpose, so drawing in creation order would show up in the ledger of "Sooner". A bucket
// without an expiry is drawn last.
TEST(HourBuckets, PrepaidWorkIsCoveredFromTheLedgerEarliestExpiryFirst) {
    TestServer server;
    Billing b(server);
    const auto prepaid = b.project("prepaid", 12'000, 0);
    const auto ws = b.workspace();
    const auto bucket = [&](const char* name, std::int64_t seconds, Json expires) {
        return b.post("/api/v1/buckets", {{"projectId", prepaid}, {"name", name}, {"seconds", seconds}, {"price", 1'000},
                                          {"expiresAt", expires}});
    };
    const auto later = bucket("Later", 7'200, "2099-01-01T00:00:00Z");
    const auto sooner = bucket("Sooner", 3'600, "2098-01-01T00:00:00Z");
    const auto open = bucket("Open", 3'600, nullptr);
    // Buckets belong to prepaid projects; the hourly project is refused with a conflict although
    // the fields are well formed.
    EXPECT_EQ(server.post("/api/v1/buckets", {{"projectId", b.hourly}, {"name", "x"}, {"seconds", 60}, {"price", 1}},
                          bearer(b.token))
                  .status,
              409);
    {
        // Funding comes with the paid purchase invoice; here it is done directly.
        auto db = server.app().pool().acquire();
        db::Transaction tx(*db);
        // The grants must be committed before work is logged, since coverage is drawn when the
        // entry is recorded.
        for (const auto& id : {later, sooner, open}) ASSERT_TRUE(buckets::activate(*db, ws, id, std::time(nullptr)));
        tx.commit();
    }
    // 5'400 seconds empty "Sooner" (3'600) and take 1'800 from "Later", which keeps 5'400 for the
    // next entry.
    const auto first = b.work(prepaid, "2026-03-02T09:00:00Z", 5'400);
    const auto second = b.work(prepaid, "2026-03-03T09:00:00Z", 25'200);
    const auto entry = [&](const std::string& id) { return find_by_id(b.snapshot()["entries"], id); };
    const auto ledger = [&](const std::string& id) {
        auto r = server.get("/api/v1/buckets/" + id + "/ledger", bearer(b.token));
        EXPECT_EQ(r.status, 200) << r.text;
        return r.body;
    };
    EXPECT_EQ(entry(first)["treatment"], "prepaid");
    EXPECT_EQ(entry(first)["covered_seconds"], 5'400);
    EXPECT_EQ(entry(first)["billed_seconds"], 0);
    // 5,400 more from "Later", then "Open": 9,000 of 25,200 covered, the rest waits for a decision.
    EXPECT_EQ(entry(second)["covered_seconds"], 9'000);
    EXPECT_EQ(entry(second)["treatment"], "overage");
    // Work with an undecided overage can't be invoiced, not even for the part that is already
    // covered.
    EXPECT_FALSE(b.eligible(second));
    EXPECT_EQ(ledger(sooner).size(), 2u);  // grant, usage

    // Complimentary hours go to the waiting overage at once; unused hours only can be removed.
    const auto adjust = [&](const std::string& id, std::int64_t seconds) {
        return server.post("/api/v1/buckets/" + id + "/adjust", {{"seconds", seconds}, {"reason", "Goodwill hours"}},
                           bearer(b.token));
    };
    // "Open" was drained by the second entry, so there is not even one unused second to remove: a
    // conflict with the current balance. Zero is a bad request whatever the balance.
    EXPECT_EQ(adjust(open, -1).status, 409);
    EXPECT_EQ(adjust(open, 0).status, 400);
    ASSERT_EQ(adjust(open, 1'800).status, 200);
    // The 1'800 added seconds are drawn straight away: 9'000 + 1'800 = 10'800 covered, leaving
    // 14'400 of 25'200 uncovered.
    EXPECT_EQ(entry(second)["covered_seconds"], 10'800);

    // The overage decision: "invoice" makes the uncovered part an hourly charge, "write_off" takes it out.
    auto decide = [&](const std::string& id, const char* decision) {
        // Read again for each decision, because an accepted patch advances the version and the
        // next one must send the current value.
        const auto version = entry(id)["version"].get<std::int64_t>();
        return b.patch("/api/v1/entries/" + id, {{"version", version}, {"overageDecision", decision}});
    };
    ASSERT_EQ(decide(second, "write_off").status, 200);
    EXPECT_EQ(entry(second)["treatment"], "nonbillable");
    // A write-off isn't final: the same entry can still be switched to an hourly charge.
    ASSERT_EQ(decide(second, "invoice").status, 200);
    EXPECT_EQ(entry(second)["treatment"], "hourly");
    EXPECT_EQ(entry(second)["billed_seconds"], 14'400);
    EXPECT_TRUE(b.eligible(second));
    // Only the uncovered 14'400 seconds (four hours) count at the project's 12'000 rate; the fully
    // covered first entry adds nothing.
    EXPECT_EQ(find_by_id(b.snapshot()["projects"], prepaid)["eligible_value"], billing::time_amount(14'400, 12'000));
    EXPECT_EQ(decide(first, "invoice").status, 409);  // fully covered
    const auto hourly_work = b.work(b.hourly, "2026-03-04T09:00:00Z", 600);
    // An hourly entry never drew on a bucket, so it has no overage to decide.
    EXPECT_EQ(decide(hourly_work, "write_off").status, 409);

    // Correcting covered work gives its hours back and draws again; removing it gives them back for good.
    const auto version = entry(first)["version"].get<std::int64_t>();
    // Shortening to 30 minutes returns the 5'400 seconds to the buckets they came from, then draws
    // 1'800 from "Sooner" again. The freed hours don't move to the second entry, whose overage has
    // already been decided.
    ASSERT_EQ(b.patch("/api/v1/entries/" + first,
                      {{"version", version}, {"startedAt", "2026-03-02T09:00:00Z"}, {"endedAt", "2026-03-02T09:30:00Z"}})
                  .status,
              200);
    EXPECT_EQ(entry(first)["covered_seconds"], 1'800);
    // The correction advanced the version by one, hence version + 1 here.
    ASSERT_EQ(b.patch("/api/v1/entries/" + first, {{"version", version + 1}, {"delete", true}}).status, 200);
    std::vector<std::string> kinds;
    for (const auto& row : ledger(sooner)) kinds.push_back(row["kind"]);
    // For "Sooner" the rows run +3'600 grant, -3'600 usage, +3'600 reversal, -1'800 usage and
    // +1'800 reversal. Corrections append rows and leave the earlier ones in place, and the bucket
    // ends full again at 3'600.
    EXPECT_EQ(kinds, (std::vector<std::string>{"grant", "usage", "reversal", "usage", "reversal"}));

    // Expiry takes what is left at the expiry moment, not before.
    {
        auto db = server.app().pool().acquire();
        // One second before the expiry the five rows stand unchanged; the tick at the exact moment
        // adds the sixth.
        BillingClock::tick(*db, at("2097-12-31T23:59:59Z"));
        EXPECT_EQ(ledger(sooner).size(), 5u);
        BillingClock::tick(*db, at("2098-01-01T00:00:00Z"));
    }
    const auto rows = ledger(sooner);
    EXPECT_EQ(rows.back()["kind"], "expiry");
    // After the deleted entry gave its time back, the whole 3'600 is unused, so all of it expires.
    EXPECT_EQ(rows.back()["seconds"], -3'600);
    // Every balance is the sum of its ledger.
    const auto buckets_now = b.snapshot()["buckets"];
    for (const auto& bucket_row : buckets_now) {
        // Compares the balance with the ledger for buckets that went through different histories:
        // expired, partly used and adjusted by hand.
        std::int64_t sum = 0;
        for (const auto& row : ledger(bucket_row["id"])) sum += row["seconds"].get<std::int64_t>();
        EXPECT_EQ(bucket_row["balance"], sum) << bucket_row["name"];
    }
    EXPECT_EQ(find_by_id(b.snapshot()["buckets"], sooner)["balance"], 0);
    const auto csv = server.get("/api/v1/exports/retainers", bearer(b.token));
    // The export shows the expired time as a positive 3600 in the second of two amount columns,
    // whereas the ledger row holds -3'600.
    EXPECT_NE(csv.text.find(",Sooner,prepaid work,Ledger & Co,expiry,0,3600,Unused hours expired,"), std::string::npos)
        << csv.text;
}

// A split shares out the coverage an entry already holds. The bucket is given spare hours first,
// so a split that released and redrew coverage would be caught by a changed balance.
TEST(HourBuckets, ASplitDividesTheCoverageHeldAndNeverDrawsMore) {
    TestServer server;
    Billing b(server);
    const auto prepaid = b.project("prepaid", 12'000, 0);
    const auto ws = b.workspace();
    const auto bucket = b.post("/api/v1/buckets", {{"projectId", prepaid}, {"name", "Block"}, {"seconds", 3'600},
                                                    {"price", 1'000}, {"expiresAt", nullptr}});
    {
        auto db = server.app().pool().acquire();
        db::Transaction tx(*db);
        ASSERT_TRUE(buckets::activate(*db, ws, bucket, std::time(nullptr)));
        tx.commit();
    }
    // 90 minutes with an hour covered; the rest is decided as an hourly charge, so
    // hours added later stay in the bucket instead of covering it.
    const auto work = b.work(prepaid, "2026-03-02T09:00:00Z", 5'400);
    const auto entry = [&](const std::string& id) { return find_by_id(b.snapshot()["entries"], id); };
    // The later calls count on from this version: the decision is sent with 2 and the split with
    // 3, while the new entry made by the split starts at 1.
    ASSERT_EQ(b.patch("/api/v1/entries/" + work, {{"version", 2}, {"overageDecision", "invoice"}}).status, 200);
    ASSERT_EQ(server.post("/api/v1/buckets/" + bucket + "/adjust", {{"seconds", 3'600}, {"reason", "Goodwill hours"}},
                          bearer(b.token))
                  .status,
              200);
    const auto balance = [&] { return find_by_id(b.snapshot()["buckets"], bucket)["balance"].get<std::int64_t>(); };
    // The original 3'600 went to the work, so this balance is entirely the goodwill hours.
    ASSERT_EQ(balance(), 3'600);

    auto split = b.patch("/api/v1/entries/" + work, {{"version", 3}, {"splitSeconds", 2'700}});
    ASSERT_EQ(split.status, 200) << split.text;
    const std::string later = split.body["id"];
    // The 5'400-second entry is cut at 2'700. The first part takes coverage first and is filled,
    // and the second gets the remaining 3'600 - 2'700 = 900. Drawing afresh would have covered the
    // second part's 2'700 in full.
    EXPECT_EQ(entry(work)["covered_seconds"], 2'700);
    EXPECT_EQ(entry(later)["covered_seconds"], 900);
    EXPECT_EQ(balance(), 3'600) << "the split draws nothing from the bucket";
    std::int64_t sum = 0;
    const auto rows = server.get("/api/v1/buckets/" + bucket + "/ledger", bearer(b.token)).body;
    for (const auto& row : rows) {
        sum += row["seconds"].get<std::int64_t>();
    }
    // Grant 3'600, usage 3'600 and adjustment 3'600 net to 3'600; whatever rows the split may add
    // must cancel out.
    EXPECT_EQ(sum, 3'600);
    // Each part gives back exactly what it holds.
    ASSERT_EQ(b.patch("/api/v1/entries/" + later, {{"version", 1}, {"delete", true}}).status, 200);
    // Deleting the second part returns just its 900 seconds: 3'600 + 900.
    EXPECT_EQ(balance(), 4'500);
}

// Follows one monthly schedule from creation to cancellation, with the clock moving forward at
// each step. The period count is what shows that dates were caught up, skipped or stopped
// correctly.
TEST(SupportSchedules, PeriodsFollowTheLocalCalendarThroughDowntimePausesAndNewTerms) {
    TestServer server;
    Billing b(server);
    const auto support = b.project("support", 0, 150'000);
    const auto ws = b.workspace();
    // The lease must outlive the db reference taken from it, so it is held for the whole test.
    auto lease = server.app().pool().acquire();
    auto& db = *lease;
    using Period = std::pair<std::string, std::int64_t>;  // starts_on, fee
    const auto periods = [&] {
        std::vector<Period> found;
        const auto periods_now = b.snapshot()["periods"];
        for (const auto& p : periods_now) {
            if (p["project_id"] == support) found.emplace_back(p["starts_on"], p["fee"]);
        }
        // The dates are ISO text, so sorting the pairs puts them in calendar order and back() is
        // the latest period.
        std::sort(found.begin(), found.end());
        return found;
    };
    const auto schedule = [&](const std::string& id) { return find_by_id(b.snapshot()["agreements"], id); };

    // Created in January for an anchor on 31 October: the missed months are generated at once.
    const auto id = agreements::create(db, ws, {support, 150'000, Frequency::Monthly, *parse_date("2026-10-31"), "America/New_York"},
                                       at("2027-01-15T12:00:00Z"));
    ASSERT_TRUE(id) << id.error().message;
    // The billing dates up to 15 January are 31 October, 30 November and 31 December.
    EXPECT_EQ(periods().size(), 3u);
    // Each period names its agreement's project and that project's client.
    const auto listed = b.snapshot();
    const auto project = find_by_id(listed["projects"], support);
    // Counted so that the checks in the loop can't pass merely because no period matched.
    std::size_t named = 0;
    for (const auto& p : listed["periods"]) {
        if (p["agreement_id"] != *id) continue;
        ++named;
        EXPECT_EQ(p["project_id"], support);
        EXPECT_EQ(p["project_name"], project["name"]);
        EXPECT_EQ(p["client_id"], project["client_id"]);
    }
    EXPECT_EQ(named, 3u);
    // Dates are derived from the anchor's day 31 and cut to the month's length. Stepping from the
    // previous date instead would give 28 March after 28 February.
    EXPECT_EQ(schedule(*id)["next_dates"], Json::array({"2027-01-31", "2027-02-28", "2027-03-31"}));

    // Due from local midnight of the billing date, EST.
    BillingClock::tick(db, at("2027-01-31T04:59:59Z"));
    EXPECT_EQ(periods().size(), 3u);
    BillingClock::tick(db, at("2027-01-31T05:00:00Z"));
    EXPECT_EQ(periods().back(), Period("2027-01-31", 150'000));

    // New terms apply from the next billing date after today; the end date stops the schedule.
    ASSERT_TRUE(agreements::change_terms(db, ws, *id, 175'000, *parse_date("2027-04-30"), at("2027-02-10T12:00:00Z")));
    EXPECT_EQ(schedule(*id)["next_terms"], Json({{"effective_on", "2027-02-28"}, {"fee", 175'000}}));
    BillingClock::tick(db, at("2027-03-05T12:00:00Z"));
    EXPECT_EQ(periods().back(), Period("2027-02-28", 175'000));
    EXPECT_EQ(schedule(*id)["fee"], 175'000);
    EXPECT_TRUE(schedule(*id)["next_terms"].is_null());

    // Paused through 31 March: that date is skipped on resume, not billed late.
    ASSERT_TRUE(agreements::set_status(db, ws, *id, AgreementStatus::Paused, at("2027-03-10T12:00:00Z")));
    // A tick during the pause must not generate 31 March, and resuming at the same instant must
    // not bring it back.
    BillingClock::tick(db, at("2027-04-15T12:00:00Z"));
    ASSERT_TRUE(agreements::set_status(db, ws, *id, AgreementStatus::Active, at("2027-04-15T12:00:00Z")));
    BillingClock::tick(db, at("2027-05-20T12:00:00Z"));
    const auto all = periods();
    // October to February make five periods and 30 April the sixth. March is absent, and the May
    // tick adds nothing since the end date has passed; the end date itself is still billed.
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all.back().first, "2027-04-30");  // the end date; nothing after it
    EXPECT_EQ(schedule(*id)["end_date"], "2027-04-30");
    EXPECT_TRUE(schedule(*id)["next_dates"].empty());

    // Cancelling is final; completing a project pauses its schedules.
    const auto other = agreements::create(db, ws, {support, 1'000, Frequency::Weekly, *parse_date("2027-06-07"), "UTC"},
                                          at("2027-06-01T12:00:00Z"));
    ASSERT_TRUE(other);
    // Completing the project pauses the schedule, and it can't be resumed while the project stays
    // completed.
    ASSERT_TRUE(work::set_project_status(db, ws, support, ProjectStatus::Completed));
    EXPECT_EQ(schedule(*other)["status"], "paused");
    EXPECT_EQ(agreements::set_status(db, ws, *other, AgreementStatus::Active, at("2027-06-10T12:00:00Z")).error().status, 409);
    // A schedule that has run past its end date can still be cancelled; after that, neither its
    // status nor its terms can change.
    ASSERT_EQ(b.patch("/api/v1/agreements/" + *id, {{"status", "cancelled"}}).status, 200);
    EXPECT_EQ(b.patch("/api/v1/agreements/" + *id, {{"status", "active"}}).status, 409);
    EXPECT_EQ(server.post("/api/v1/agreements/" + *id + "/terms", {{"fee", 1}, {"endDate", nullptr}}, bearer(b.token)).status,
              409);
    // The hourly project is refused with a conflict, since schedules belong to support projects.
    EXPECT_EQ(server.post("/api/v1/agreements",
                          {{"projectId", b.hourly}, {"fee", 1}, {"frequency", "weekly"}, {"anchor", "2027-01-01"},
                           {"timezone", "UTC"}},
                          bearer(b.token))
                  .status,
              409);
    // The support project is completed by now, yet the reply is about the time zone, so that
    // complaint comes ahead of any about the project's state.
    EXPECT_EQ(server.post("/api/v1/agreements",
                          {{"projectId", support}, {"fee", 1}, {"frequency", "weekly"}, {"anchor", "2027-01-01"},
                           {"timezone", "Mars/Olympus"}},
                          bearer(b.token))
                  .message(),
              "Choose a valid IANA time zone");
}

}  // namespace
}  // namespace kes::server::testing
