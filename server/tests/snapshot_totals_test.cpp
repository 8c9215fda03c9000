// Project lifetime totals kept in step with every change of an entry, period
// and overlap queries at both ends of a long history, and the JSON text the
// snapshot is written with.

#include <gtest/gtest.h>

#include <ctime>

#include "util/json_writer.h"
#include "billing/money.h"
#include "billing/time_charge.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

// Gives a JSON null when no item has the id.
Json find_by_id(const Json& list, const std::string& id) {
    for (const auto& item : list) {
        if (item["id"] == id) return item;
    }
    return nullptr;
}

// A failed creation is recorded with EXPECT because ASSERT cannot be used in a function that
// returns a value. The caller then goes on with an empty id.
std::string create(TestServer& server, const std::string& token, const Json& body) {
    auto r = server.post("/api/v1/entries", body, bearer(token));
    EXPECT_EQ(r.status, 201) << r.text;
    return r.body.value("id", "");
}

Json entry(const std::string& project, const char* start, const char* end) {
    return {{"projectId", project}, {"startedAt", start}, {"endedAt", end}, {"description", "Work"}};
}

// Creates entries under three billing models, changes them in every way below, then compares each
// project's totals with its entries, before and after rounding is switched on.
TEST(ProjectTotals, FollowEveryChangeOfEntriesAndTheRounding) {
    TestServer server;
    const auto token = server.demo_token();
    const auto client = server.post("/api/v1/clients", {{"name", "Totals"}, {"email", "t@t.example"}}, bearer(token))
                            .body["id"]
                            .get<std::string>();
    // Rate and fee are sent for every model, so the projects differ only in how their time is
    // treated.
    auto project = [&](const char* model) {
        return server.post("/api/v1/projects",
                           {{"clientId", client}, {"name", model}, {"model", model}, {"rate", 9000}, {"fee", 100}},
                           bearer(token))
            .body["id"]
            .get<std::string>();
    };
    const auto hourly = project("hourly");
    const auto fixed = project("fixed");
    const auto prepaid = project("prepaid");  // no hours bought, so its time is uncovered

    const auto a = create(server, token, entry(hourly, "2026-02-02T09:00:00Z", "2026-02-02T10:07:00Z"));
    const auto b = create(server, token, entry(prepaid, "2026-02-03T09:00:00Z", "2026-02-03T09:50:00Z"));
    const auto c = create(server, token, entry(hourly, "2026-02-04T09:00:00Z", "2026-02-04T09:20:00Z"));
    const auto d = create(server, token, entry(prepaid, "2026-02-05T09:00:00Z", "2026-02-05T11:00:00Z"));
    const auto e = create(server, token, entry(fixed, "2026-02-06T09:00:00Z", "2026-02-06T09:45:00Z"));
    create(server, token, entry(hourly, "2026-02-07T09:00:00Z", "2026-02-07T09:30:00Z"));

    auto patch = [&](const std::string& id, Json change) {
        auto r = server.request("PATCH", "/api/v1/entries/" + id, change, bearer(token));
        EXPECT_EQ(r.status, 200) << r.text;
    };
    // The split cuts the 67 minutes into 25 and 42. It also raises the version, so the next patch
    // must name 2. Moving the start half an hour earlier makes the first part 55 minutes, and 55 +
    // 42 gives the 97 used further down.
    patch(a, {{"version", 1}, {"splitSeconds", 1500}});
    patch(a, {{"version", 2}, {"startedAt", "2026-02-02T08:30:00Z"}});
    patch(b, {{"version", 1}, {"overageDecision", "write_off"}});
    patch(c, {{"version", 1}, {"billable", false}});
    patch(d, {{"version", 1}, {"overageDecision", "invoice"}});
    // This was the fixed project's only entry, so all of that project's totals must fall back to
    // zero.
    patch(e, {{"version", 1}, {"delete", true}});

    // The figures of each project must equal what its own entries add up to.
    auto check = [&](const char* when) {
        // Every entry of these projects lies between 2 and 7 February, inside this period. That is
        // what lets the period's rows be compared with totals that cover a project's whole life;
        // an entry outside these dates would break the comparison.
        const auto snap = server.get("/api/v1/snapshot?from=2026-02-01&to=2026-02-10", bearer(token)).body;
        for (const auto& id : {hourly, fixed, prepaid}) {
            std::int64_t actual = 0, billable = 0, eligible = 0;
            for (const auto& row : snap["entries"]) {
                if (row["project_id"] != id) continue;
                const auto seconds = row["actual_seconds"].get<std::int64_t>();
                const auto treatment = row["treatment"].get<std::string>();
                actual += seconds;
                if (treatment != "nonbillable") billable += seconds;
                // Amounts are worked out entry by entry and then added. Pricing the summed seconds
                // instead could differ through rounding.
                if (row["invoice_id"].is_null() && billing::is_hourly_charge(treatment)) {
                    eligible +=
                        billing::time_amount(row["billed_seconds"].get<std::int64_t>(), row["rate"].get<std::int64_t>());
                }
            }
            const auto p = find_by_id(snap["projects"], id);
            EXPECT_EQ(p["actual_seconds"], actual) << when;
            EXPECT_EQ(p["billable_seconds"], billable) << when;
            EXPECT_EQ(p["eligible_value"], eligible) << when;
        }
        return snap;
    };
    const auto before = check("without rounding");
    // Non-billable time is not ready to bill: 97 minutes of the first entry
    // (split and moved earlier) and the 30-minute one, at $90 an hour.
    EXPECT_EQ(find_by_id(before["projects"], hourly)["eligible_value"], billing::time_amount((97 + 30) * 60, 9000));
    // Of the uncovered prepaid time only the overage approved for invoicing is;
    // the written-off overage is not billable at all.
    EXPECT_EQ(find_by_id(before["projects"], prepaid)["eligible_value"], billing::time_amount(2 * 3600, 9000));
    // The two approved hours alone: the 50 minutes written off count as actual time but not as
    // billable.
    EXPECT_EQ(find_by_id(before["projects"], prepaid)["billable_seconds"], 2 * 3600);

    // No entry is touched here, yet the eligible value depends on the rounding, so the totals must
    // follow a change of settings too.
    auto put = server.request("PUT", "/api/v1/settings",
                              {{"name", "S"}, {"businessEmail", "s@s.example"}, {"timezone", "UTC"},
                               {"defaultRate", 5000}, {"roundingMinutes", 15}},
                              bearer(token));
    ASSERT_EQ(put.status, 200) << put.text;
    const auto after = check("rounded to 15 minutes");
    // Rounded up, 55, 42 and 30 minutes become 60, 45 and 30: 135 instead of 127, or 202.50
    // instead of 190.50 at 90.00 an hour.
    EXPECT_GT(find_by_id(after["projects"], hourly)["eligible_value"], find_by_id(before["projects"], hourly)["eligible_value"]);
}

// An overlap has to be found whether the clashing entry is the oldest in the history or among the
// newest, and a period query has to find an entry years away from the rest.
TEST(Entries, PeriodsAndOverlapsAreFoundAtBothEndsOfALongHistory) {
    TestServer server;
    const auto token = server.demo_token();
    const auto project = server.get(snapshot_path(), bearer(token)).body["projects"][0]["id"].get<std::string>();
    // The demo's work is recent; add some from years ago, so one end of the history is far away.
    const auto old_id = create(server, token, entry(project, "2019-05-06T09:00:00Z", "2019-05-06T11:00:00Z"));
    const auto today = std::time(nullptr) / 86400;
    const auto recent = server.get("/api/v1/snapshot?from=" + format_date(today - 8) + "&to=" + format_date(today + 2),
                                   bearer(token))
                            .body["entries"];
    // The cases below read the first recent entry, so an empty list must stop the test here.
    ASSERT_FALSE(recent.empty());

    struct Case {
        const char* name;
        std::string started_at;
        std::string ended_at;
    };
    // The old case overlaps only in part, from 10:00 to 11:00, while the recent one repeats an
    // existing entry's exact times.
    const Case cases[] = {
        {"old", "2019-05-06T10:00:00Z", "2019-05-06T12:00:00Z"},
        {"recent", recent[0]["started_at"].get<std::string>(), recent[0]["ended_at"].get<std::string>()},
    };
    for (const auto& c : cases) {
        // The times are filled in afterwards because the helper takes C strings and the cases hold
        // std::string.
        auto body = entry(project, "", "");
        body["startedAt"] = c.started_at;
        body["endedAt"] = c.ended_at;
        EXPECT_EQ(server.post("/api/v1/entries", body, bearer(token)).code(), "OVERLAP") << c.name;
    }
    const auto old = server.get("/api/v1/snapshot?from=2019-05-06&to=2019-05-07", bearer(token)).body;
    // One entry also proves that the refused overlap was not stored. The period's end day is
    // excluded, so this is 6 May alone, and the following day must come back empty.
    ASSERT_EQ(old["entries"].size(), 1u);
    EXPECT_EQ(old["entries"][0]["id"], old_id);
    EXPECT_EQ(old["metrics"]["actual_seconds"], 7200);
    EXPECT_TRUE(server.get("/api/v1/snapshot?from=2019-05-07&to=2019-05-08", bearer(token)).body["entries"].empty());
}

TEST(JsonWriter, WritesTextThatReadsBackAsWritten) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // Valid text must survive unchanged, control characters included. The byte 0xff cannot occur
    // in UTF-8, so it comes back as the replacement character U+FFFD, and the text around it is
    // kept.
    const Case cases[] = {
        {"plain", "plain"},
        {"quote \" and \\ backslash", "quote \" and \\ backslash"},
        {"lines\n\ttab\r\x01\x1f", "lines\n\ttab\r\x01\x1f"},
        {"caf\xc3\xa9 \xf0\x9f\x95\x90", "caf\xc3\xa9 \xf0\x9f\x95\x90"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
    };
    for (const auto& c : cases) {
        JsonWriter w;
        // An empty optional has to be written as null, not left out, or the document would lose
        // the key.
        w.begin_object().field("s", c.text).field("n", std::optional<std::int64_t>()).end_object();
        const auto parsed = Json::parse(w.take());
        EXPECT_EQ(parsed["s"], c.expected);
        EXPECT_TRUE(parsed["n"].is_null());
    }
    // Text is checked eight bytes at a time: a byte to escape, or one next to
    // those, in every place of the first word, a later word and the tail.
    for (const std::string_view odd : {"\"", "\\", "\n", "\x01", "\x1f", " ", "!", "#", "[", "]", "\x7f", "\xc3\xa9"}) {
        // Seventeen letters are two eight-byte words and a tail of one, and positions 0 to 17 put
        // the odd text before, between and after all of them. At position 7 the two-byte letter
        // straddles the first word boundary. The characters next to the quote and the backslash,
        // such as ! and [, catch a check that is off by one.
        for (std::size_t at = 0; at <= 17; ++at) {
            std::string text(17, 'a');
            text.insert(at, odd);
            JsonWriter w;
            w.begin_array().value(text).end_array();
            EXPECT_EQ(Json::parse(w.take())[0], text) << at;
        }
    }
    // Numbers are compared exactly, so enough digits must be written to restore the same double,
    // as 27/28 demands. 1.0 must also read back as a float, so it cannot be written as a bare 1.
    for (const double d : {1.0, 0.1, 27.0 / 28.0, 1e-7, 12345678.5}) {
        JsonWriter w;
        w.begin_array().value(d).value(std::int64_t{-3}).value(true).end_array();
        const auto parsed = Json::parse(w.take());
        EXPECT_TRUE(parsed[0].is_number_float()) << d;
        EXPECT_EQ(parsed[0].get<double>(), d);
        EXPECT_EQ(parsed[1], -3);
        EXPECT_EQ(parsed[2], true);
    }
}

}  // namespace
}  // namespace kes::server::testing
