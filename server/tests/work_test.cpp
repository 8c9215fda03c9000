// Clients, projects, tasks, entries and the snapshot: request schemas,
// workspace scoping, overlap, locking, splitting and demo isolation.

#include <gtest/gtest.h>

#include <set>

#include "test_server.h"
#include "util/crypto.h"

namespace kes::server::testing {
namespace {

// What a test needs to act as one signed-in user: the bearer token and the ids of one client, one
// project of that client and one task of that project. An id is empty if its creation returned
// none.
struct Workspace {
    std::string token;
    std::string client;
    std::string project;
    std::string task;
};

// Signs in to a new demo workspace, then creates client, project and task in that order, since
// each request names the id before it. The checks are EXPECT because ASSERT cannot be used in a
// function that returns a value, so a failure here also shows up later as requests with empty ids.
// The workspace holds seeded demo data too, so tests look records up by id instead of counting
// them.
Workspace make_workspace(TestServer& server) {
    Workspace w;
    w.token = server.demo_token();
    auto c = server.post("/api/v1/clients", {{"name", "Acme"}, {"email", "ap@acme.example"}}, bearer(w.token));
    EXPECT_EQ(c.status, 201) << c.text;
    w.client = c.body.value("id", "");
    auto p = server.post("/api/v1/projects", {{"clientId", w.client}, {"name", "Site"}, {"model", "hourly"}, {"rate", 10000}},
                         bearer(w.token));
    EXPECT_EQ(p.status, 201) << p.text;
    w.project = p.body.value("id", "");
    auto t = server.post("/api/v1/tasks", {{"projectId", w.project}, {"title", "Design"}}, bearer(w.token));
    w.task = t.body.value("id", "");
    return w;
}

// The times go into the body as the text given, unparsed, so a case can send a malformed or offset
// time. The description is not blank because a review refuses entries without one.
Json entry_body(const std::string& project, const std::string& start, const std::string& end) {
    return {{"projectId", project}, {"startedAt", start}, {"endedAt", end}, {"description", "Work"}};
}

// Returns a copy, so the result outlives a temporary snapshot passed as the list. An id that is
// not there gives JSON null, which callers use to check that a record is gone or hidden.
Json find_by_id(const Json& list, const std::string& id) {
    for (const auto& item : list) {
        if (item["id"] == id) return item;
    }
    return nullptr;
}

// Sends a table of bodies to one workspace and compares the status of each answer. Most cases take
// a valid body and change one field, so the status can be put down to that field.
TEST(Schema, RequestBodiesAreCheckedAsDocumented) {
    TestServer server;
    auto w = make_workspace(server);
    const Json settings = {{"name", "Studio"}, {"businessEmail", "me@studio.example"}, {"timezone", "Europe/Paris"},
                           {"defaultRate", 9000}};
    struct Case {
        const char* name;
        const char* method;
        std::string path;
        Json body;
        int status;
    };
    // The base is taken by value, so changing a field leaves the shared settings, client and
    // project bodies as they were for the next case.
    auto with = [](Json base, const std::string& key, Json value) {
        base[key] = std::move(value);
        return base;
    };
    const Json client = {{"name", "Beta"}, {"email", "b@beta.example"}};
    const Json project = {{"clientId", w.client}, {"name", "P"}, {"model", "fixed"}};
    // The cases run in order on the same workspace, so accepted entries lie on separate dates and
    // do not overlap each other. Limits are tested from both sides: an entry of exactly 7 days is
    // accepted and one a second longer is refused. The year 10000 case has a valid local end, but
    // 9999-12-31T23:59:59 at offset -23:59 is 10000-01-01T23:58:59 in UTC.
    const std::vector<Case> cases = {
        {"rounding 6 accepted", "PUT", "/api/v1/settings", with(settings, "roundingMinutes", 6), 200},
        {"rounding 20 refused", "PUT", "/api/v1/settings", with(settings, "roundingMinutes", 20), 400},
        {"unknown zone", "PUT", "/api/v1/settings", with(settings, "timezone", "Nowhere/City"), 400},
        {"rate above range", "PUT", "/api/v1/settings", with(settings, "defaultRate", 100000001), 400},
        {"rate missing", "PUT", "/api/v1/settings", Json{{"name", "S"}, {"businessEmail", "a@b.example"}, {"timezone", "UTC"}}, 400},
        {"week start 7", "PUT", "/api/v1/settings", with(settings, "weekStart", 7), 400},
        {"currency EUR", "PUT", "/api/v1/settings", with(settings, "currency", "EUR"), 400},
        {"client name blank", "POST", "/api/v1/clients", with(client, "name", "   "), 400},
        {"client name 121", "POST", "/api/v1/clients", with(client, "name", std::string(121, 'x')), 400},
        {"client name 120 multibyte", "POST", "/api/v1/clients", with(client, "name", [] {
             // Each é takes two bytes in UTF-8, so this name is 240 bytes long but 120 characters.
             // Its acceptance shows that the limit counts characters, not bytes.
             std::string s;
             for (int i = 0; i < 120; ++i) s += "é";
             return s;
         }()), 201},
        {"client bad email", "POST", "/api/v1/clients", with(client, "email", "nobody"), 400},
        {"client colour", "POST", "/api/v1/clients", with(client, "color", "#12345g"), 400},
        {"client terms 366", "POST", "/api/v1/clients", with(client, "paymentTerms", 366), 400},
        {"client unknown fields dropped", "POST", "/api/v1/clients", with(client, "workspaceId", new_uuid()), 201},
        {"project model", "POST", "/api/v1/projects", with(project, "model", "retainer"), 400},
        {"project estimate 0", "POST", "/api/v1/projects", with(project, "estimateSeconds", 0), 400},
        {"project client not uuid", "POST", "/api/v1/projects", with(project, "clientId", "abc"), 400},
        {"project unknown client", "POST", "/api/v1/projects", with(project, "clientId", new_uuid()), 404},
        {"entry without offset", "POST", "/api/v1/entries",
         entry_body(w.project, "2026-03-01T09:00:00", "2026-03-01T10:00:00Z"), 400},
        {"entry with offset", "POST", "/api/v1/entries",
         entry_body(w.project, "2026-03-01T09:00:00+01:00", "2026-03-01T10:00:00.250+01:00"), 201},
        {"entry end before start", "POST", "/api/v1/entries",
         entry_body(w.project, "2026-03-02T10:00:00Z", "2026-03-02T09:00:00Z"), 400},
        {"entry of a whole week", "POST", "/api/v1/entries",
         entry_body(w.project, "2026-04-01T00:00:00Z", "2026-04-08T00:00:00Z"), 201},
        {"entry ending in year 10000 in UTC", "POST", "/api/v1/entries",
         entry_body(w.project, "9999-12-31T20:00:00-23:59", "9999-12-31T23:59:59-23:59"), 400},
        {"entry a second past a week", "POST", "/api/v1/entries",
         entry_body(w.project, "2026-05-01T00:00:00Z", "2026-05-08T00:00:01Z"), 400},
        {"entry description 2001", "POST", "/api/v1/entries",
         with(entry_body(w.project, "2026-03-03T09:00:00Z", "2026-03-03T10:00:00Z"), "description", std::string(2001, 'a')), 400},
        {"timer unknown action", "POST", "/api/v1/timer", Json{{"action", "reset"}}, 400},
        {"timer pause without version", "POST", "/api/v1/timer", Json{{"action", "pause"}}, 400},
        {"project status", "PATCH", "/api/v1/projects/" + w.project, Json{{"status", "paused"}}, 400},
        {"close step 4", "PUT", "/api/v1/close", Json{{"from", "2026-03-02"}, {"to", "2026-03-09"}, {"step", 4}, {"notes", ""}}, 400},
        {"close ok", "PUT", "/api/v1/close", Json{{"from", "2026-03-02"}, {"to", "2026-03-09"}, {"step", 2}, {"notes", "ok"}}, 200},
    };
    for (const auto& c : cases) {
        auto r = server.request(c.method, c.path, c.body, bearer(w.token));
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.text;
        // A refusal must carry a message that reads as a sentence with a closing full stop; the
        // time zone message is the one exception.
        if (r.status >= 400) {
            EXPECT_FALSE(r.message().empty()) << c.name;
            EXPECT_TRUE(r.message().back() == '.' || r.message() == "Choose a valid IANA time zone") << r.message();
        }
    }
    // Refused requests must not have changed what is stored: rounding is still the 6 accepted
    // first, although 20 and several other settings were refused after it.
    auto snapshot = server.get(snapshot_path(), bearer(w.token));
    EXPECT_EQ(snapshot.body["workspace"]["rounding_minutes"], 6);
    EXPECT_EQ(snapshot.body["closes"][0]["step"], 2);
}

// Workspace b sends its own valid token with ids that belong to a. The answer has to be 404, the
// same as for an id that does not exist, so b cannot learn that the record is there.
TEST(Scoping, AnotherWorkspacesIdsAnswerNotFound) {
    TestServer server;
    auto a = make_workspace(server);
    auto b = make_workspace(server);
    auto entry = server.post("/api/v1/entries", entry_body(a.project, "2026-01-02T09:00:00Z", "2026-01-02T10:00:00Z"),
                             bearer(a.token));
    const std::string entry_id = entry.body["id"];
    // A valid client body, so the PATCH cannot be refused for its content before the ownership of
    // the id matters.
    const Json client = {{"name", "Stolen"}, {"email", "x@y.example"}};
    struct Case {
        const char* method;
        std::string path;
        Json body;
    };
    // The foreign id appears in the path in the first five cases and inside the body in the last
    // four, because both ways of naming a record need the workspace check.
    const std::vector<Case> cases = {
        {"PATCH", "/api/v1/clients/" + a.client, client},
        {"POST", "/api/v1/clients/" + a.client + "/archive", Json::object()},
        {"PATCH", "/api/v1/projects/" + a.project, Json{{"status", "archived"}}},
        {"PATCH", "/api/v1/tasks/" + a.task, Json{{"completed", true}}},
        {"PATCH", "/api/v1/entries/" + entry_id, Json{{"version", 1}, {"delete", true}}},
        {"POST", "/api/v1/entries", entry_body(a.project, "2026-01-03T09:00:00Z", "2026-01-03T10:00:00Z")},
        {"POST", "/api/v1/projects", Json{{"clientId", a.client}, {"name", "X"}, {"model", "hourly"}}},
        {"POST", "/api/v1/tasks", Json{{"projectId", a.project}, {"title", "X"}}},
        {"POST", "/api/v1/timer", Json{{"action", "start"}, {"projectId", a.project}}},
    };
    for (const auto& c : cases) {
        auto r = server.request(c.method, c.path, c.body, bearer(b.token));
        EXPECT_EQ(r.status, 404) << c.method << " " << c.path << " " << r.text;
        // Acme is the name of a's client, so finding it in the answer would mean the refusal gave
        // away a's data.
        EXPECT_EQ(r.text.find("Acme"), std::string::npos);
    }
    // Read back with a's own token: the entry outlived b's delete, and the client was not renamed
    // to Stolen.
    auto snapshot = server.get(snapshot_path(), bearer(a.token));
    EXPECT_TRUE(find_by_id(snapshot.body["entries"], entry_id).is_object());
    EXPECT_EQ(find_by_id(snapshot.body["clients"], a.client)["name"], "Acme");
}

// Entries at 09:00–11:00 and 10:00–12:00 clash, so the second is refused until it acknowledges the
// overlap. An entry from 12:00 only touches the second one and needs no acknowledgement.
TEST(Entries, OverlapNeedsAcknowledgementAndIsFlagged) {
    TestServer server;
    auto w = make_workspace(server);
    auto first = server.post("/api/v1/entries", entry_body(w.project, "2026-01-05T09:00:00Z", "2026-01-05T11:00:00Z"),
                             bearer(w.token));
    ASSERT_EQ(first.status, 201);
    auto overlapping = entry_body(w.project, "2026-01-05T10:00:00Z", "2026-01-05T12:00:00Z");
    auto refused = server.post("/api/v1/entries", overlapping, bearer(w.token));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.code(), "OVERLAP");
    overlapping["acknowledgeOverlap"] = true;
    auto kept = server.post("/api/v1/entries", overlapping, bearer(w.token));
    ASSERT_EQ(kept.status, 201);
    auto adjacent = server.post("/api/v1/entries", entry_body(w.project, "2026-01-05T12:00:00Z", "2026-01-05T13:00:00Z"),
                                bearer(w.token));
    EXPECT_EQ(adjacent.status, 201) << "touching intervals do not overlap";
    auto snapshot = server.get("/api/v1/snapshot?from=2026-01-05&to=2026-01-06", bearer(w.token));
    // The first entry was saved when nothing overlapped it, so its flag has to be updated when the
    // second one arrives.
    EXPECT_EQ(find_by_id(snapshot.body["entries"], first.body["id"])["overlap"], true);
    EXPECT_EQ(find_by_id(snapshot.body["entries"], kept.body["id"])["overlap"], true);
    EXPECT_EQ(find_by_id(snapshot.body["entries"], adjacent.body["id"])["overlap"], false);
}

// Each case starts from the same overlapping pair, applies one change to one entry, and checks the
// flags on both. The unchanged entry matters as much as the changed one, since its flag depends on
// its neighbour's times.
TEST(Entries, OverlapFlagsFollowDeletionRetimingAndSplits) {
    // "a" 09:00–11:00 and "b" 10:00–12:00 overlap; each change leaves the flags the stored times give.
    struct Case {
        const char* name;
        const char* changed;  // "a" or "b"
        // Holds only the fields under test; the loop adds the version that the request also needs.
        Json change;
        bool a, b, a_second;  // flags after the change; a_second for the later part of a split "a"
    };
    // In the split case, 3600 seconds cut a into 09:00–10:00 and 10:00–11:00. The first part now
    // only touches b and loses its flag, while the later part and b still overlap. The move to
    // 10:30 carries the acknowledgement because b still overlaps a there.
    const Case cases[] = {
        {"b removed", "b", {{"delete", true}}, false, false, false},
        {"b moved clear of a", "b", {{"startedAt", "2026-01-05T11:00:00Z"}, {"endedAt", "2026-01-05T12:00:00Z"}},
         false, false, false},
        {"b moved but still overlapping", "b",
         {{"startedAt", "2026-01-05T10:30:00Z"}, {"endedAt", "2026-01-05T12:00:00Z"}, {"acknowledgeOverlap", true}},
         true, true, false},
        {"a split where b begins", "a", {{"splitSeconds", 3'600}}, false, true, true},
    };
    for (const auto& c : cases) {
        // A new server for each case keeps one case's deletion or move from affecting the flags of
        // the next.
        TestServer server;
        auto w = make_workspace(server);
        auto a = server.post("/api/v1/entries", entry_body(w.project, "2026-01-05T09:00:00Z", "2026-01-05T11:00:00Z"),
                             bearer(w.token));
        auto b_body = entry_body(w.project, "2026-01-05T10:00:00Z", "2026-01-05T12:00:00Z");
        b_body["acknowledgeOverlap"] = true;
        auto b = server.post("/api/v1/entries", b_body, bearer(w.token));
        const std::string id = std::string(c.changed) == "a" ? a.body["id"] : b.body["id"];
        Json change = c.change;
        // Both entries have just been created and not yet changed, so their version is 1.
        change["version"] = 1;
        auto changed = server.request("PATCH", "/api/v1/entries/" + id, change, bearer(w.token));
        ASSERT_EQ(changed.status, 200) << c.name << " " << changed.text;
        const auto entries = server.get("/api/v1/snapshot?from=2026-01-05&to=2026-01-06", bearer(w.token)).body["entries"];
        // An entry that is no longer in the snapshot counts as not flagged, which lets the
        // deletion case expect false for b.
        const auto flag = [&](const Json& entry_id) {
            const auto e = find_by_id(entries, entry_id);
            return !e.is_null() && e["overlap"].get<bool>();
        };
        EXPECT_EQ(flag(a.body["id"]), c.a) << c.name;
        EXPECT_EQ(flag(b.body["id"]), c.b) << c.name;
        // A split answers with the id of the new later part, the only way to find that entry here.
        // Without an id in the answer, a_second is not checked.
        if (changed.body.contains("id")) {
            EXPECT_EQ(flag(changed.body["id"]), c.a_second) << c.name;
        }
    }
}

// Follows one entry through its life, with the version rising by one on each accepted change: 1
// when created, 2 after the review, 3 after the split. Every later PATCH has to send the current
// number.
TEST(Entries, ReviewSplitVersionsLockAndDelete) {
    TestServer server;
    auto w = make_workspace(server);
    // The default rate of 5000 differs from the project's 10000 so that the rate check below can
    // tell which of them the entry took. The 15 minute rounding is what the billed figures rely
    // on.
    server.request("PUT", "/api/v1/settings",
                   {{"name", "S"}, {"businessEmail", "s@s.example"}, {"timezone", "UTC"}, {"defaultRate", 5000},
                    {"roundingMinutes", 15}},
                   bearer(w.token));
    auto created = server.post("/api/v1/entries", entry_body(w.project, "2026-01-06T09:00:00Z", "2026-01-06T10:01:00Z"),
                               bearer(w.token));
    const std::string id = created.body["id"];
    const auto path = "/api/v1/entries/" + id;
    auto snap = [&] { return server.get("/api/v1/snapshot?from=2026-01-06&to=2026-01-07", bearer(w.token)).body; };
    auto e = find_by_id(snap()["entries"], id);
    EXPECT_EQ(e["actual_seconds"], 3660);
    EXPECT_EQ(e["billed_seconds"], 4500);  // 61 minutes round up to 75
    EXPECT_EQ(e["rate"], 10000);           // the project's rate, kept on the entry
    EXPECT_EQ(e["treatment"], "hourly");
    // The value follows the billed time, not the actual time: 4500 seconds are 1.25 hours, and
    // 1.25 times 10000 is 12500.
    EXPECT_EQ(snap()["metrics"]["eligible_value"], 12500);

    auto reviewed = server.request("PATCH", path, {{"version", 1}, {"description", "Checked"}, {"reviewed", true}},
                                   bearer(w.token));
    EXPECT_EQ(reviewed.status, 200) << reviewed.text;
    // The review moved the entry on to version 2, so a change that still names version 1 is
    // refused instead of overwriting it.
    auto stale = server.request("PATCH", path, {{"version", 1}, {"reviewed", false}}, bearer(w.token));
    EXPECT_EQ(stale.status, 409);
    EXPECT_NE(stale.message().find("changed"), std::string::npos);

    // Cutting 3660 seconds at 1800 leaves 1800 on the original entry and 1860 on the new one,
    // whose id is in the answer.
    auto split = server.request("PATCH", path, {{"version", 2}, {"splitSeconds", 1800}}, bearer(w.token));
    ASSERT_EQ(split.status, 200) << split.text;
    auto entries = snap()["entries"];
    EXPECT_EQ(find_by_id(entries, id)["actual_seconds"], 1800);
    EXPECT_EQ(find_by_id(entries, split.body["id"])["actual_seconds"], 1860);
    // The version is current, so the split point itself is refused: the entry is now 1800 seconds
    // long and the later part would be empty.
    EXPECT_EQ(server.request("PATCH", path, {{"version", 3}, {"splitSeconds", 1800}}, bearer(w.token)).status, 400);

    // Invoiced entries are locked.
    {
        // Sets the invoice id straight in the table, which leaves the version at 3. The 409 that
        // follows therefore comes from the lock and not from a stale version, and the code checked
        // there tells the two apart. The block ends the use of the connection before the next
        // request.
        auto db = server.app().pool().acquire();
        db->exec("UPDATE time_entries SET invoice_id = ? WHERE id = ?", new_uuid(), id);
    }
    auto locked = server.request("PATCH", path, {{"version", 3}, {"delete", true}}, bearer(w.token));
    EXPECT_EQ(locked.status, 409);
    EXPECT_EQ(locked.code(), "ENTRY_LOCKED");
    // The later part is an entry of its own, with its own version starting at 1 and no invoice, so
    // it can still be deleted while the original is locked.
    const std::string other = split.body["id"];
    EXPECT_EQ(server.request("PATCH", "/api/v1/entries/" + other, {{"version", 1}, {"delete", true}}, bearer(w.token)).status,
              200);
    EXPECT_TRUE(find_by_id(snap()["entries"], other).is_null());
}

// Sends several entries in one review request and checks that a single bad one stops the whole
// batch.
TEST(Entries, BulkReviewMarksEveryEntryOrNone) {
    TestServer server;
    auto w = make_workspace(server);
    auto add = [&](const std::string& start, const std::string& end, const std::string& description) {
        Json body = entry_body(w.project, start, end);
        body["description"] = description;
        return server.post("/api/v1/entries", body, bearer(w.token)).body.value("id", "");
    };
    const auto first = add("2026-01-06T09:00:00Z", "2026-01-06T10:00:00Z", "Layout");
    const auto second = add("2026-01-06T11:00:00Z", "2026-01-06T12:00:00Z", "Copy");
    // A description of two spaces is accepted when the entry is created but counts as missing when
    // it is reviewed.
    const auto blank = add("2026-01-06T13:00:00Z", "2026-01-06T14:00:00Z", "  ");
    // Fetches a new snapshot on each call, so it reports what is stored now and not what an
    // earlier answer said.
    auto reviewed = [&](const std::string& id) {
        auto snap = server.get("/api/v1/snapshot?from=2026-01-06&to=2026-01-07", bearer(w.token)).body;
        return find_by_id(snap["entries"], id)["reviewed"].get<bool>();
    };
    auto review = [&](Json entries) {
        return server.post("/api/v1/entries/review", {{"entries", std::move(entries)}}, bearer(w.token));
    };

    struct Case {
        const char* name;
        Json entries;
        int status;
    };
    // Where a batch has entries, the first is valid and comes before the bad one. If entries were
    // saved one by one without undoing them, the first would end up reviewed.
    const std::vector<Case> refused = {
        {"one stale version", Json::array({{{"id", first}, {"version", 1}}, {{"id", second}, {"version", 7}}}), 409},
        {"one without a description", Json::array({{{"id", first}, {"version", 1}}, {{"id", blank}, {"version", 1}}}), 400},
        {"one unknown", Json::array({{{"id", first}, {"version", 1}}, {{"id", new_uuid()}, {"version", 1}}}), 404},
        {"none", Json::array(), 400},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(review(c.entries).status, c.status) << c.name;
        EXPECT_FALSE(reviewed(first)) << c.name << ": nothing changes when one entry is refused";
    }

    // Version 1 still being accepted for both entries shows that the refused batches did not
    // advance any version either.
    auto done = review(Json::array({{{"id", first}, {"version", 1}}, {{"id", second}, {"version", 1}}}));
    ASSERT_EQ(done.status, 200) << done.text;
    EXPECT_EQ(done.body["reviewed"], 2);
    EXPECT_TRUE(reviewed(first));
    EXPECT_TRUE(reviewed(second));
    // The blank entry was not named in the accepted request, so it must stay unreviewed.
    EXPECT_FALSE(reviewed(blank));
    // The versions moved on, so a second request from the same screen is refused as stale.
    EXPECT_EQ(review(Json::array({{{"id", first}, {"version", 1}}})).status, 409);
}

// Edits a project that has recorded time: name, description, estimate and rate may change, but the
// pricing model may not. The same change of model is then accepted on a project without entries.
TEST(Projects, EditKeepsRatesProspectiveAndTheModelOnceWorkExists) {
    TestServer server;
    auto w = make_workspace(server);
    const auto path = "/api/v1/projects/" + w.project;
    auto project = [&](const std::string& id) {
        return find_by_id(server.get(snapshot_path(), bearer(w.token)).body["projects"], id);
    };
    const Json edit = {{"name", "Site relaunch"}, {"description", "Second phase"}, {"rate", 12000}, {"estimateSeconds", 36000}};
    auto before = server.post("/api/v1/entries", entry_body(w.project, "2026-01-06T09:00:00Z", "2026-01-06T10:00:00Z"),
                              bearer(w.token));
    ASSERT_EQ(before.status, 201) << before.text;

    auto saved = server.request("PATCH", path, edit, bearer(w.token));
    ASSERT_EQ(saved.status, 200) << saved.text;
    const auto edited = project(w.project);
    EXPECT_EQ(edited["name"], "Site relaunch");
    EXPECT_EQ(edited["description"], "Second phase");
    EXPECT_EQ(edited["rate"], 12000);
    EXPECT_EQ(edited["estimate_seconds"], 36000);
    auto entries = server.get("/api/v1/snapshot?from=2026-01-06&to=2026-01-07", bearer(w.token)).body["entries"];
    EXPECT_EQ(find_by_id(entries, before.body["id"])["rate"], 10000) << "work already recorded keeps its rate";

    // Keeps the other fields of the accepted edit, so only the change of model and its fee can
    // cause the refusal.
    Json to_fixed = edit;
    to_fixed["model"] = "fixed";
    to_fixed["fee"] = 500000;
    auto refused = server.request("PATCH", path, to_fixed, bearer(w.token));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.code(), "PROJECT_HAS_WORK");
    EXPECT_EQ(project(w.project)["model"], "hourly");
    // This body names no model, so the 400 is due to the blank name and not to the recorded work.
    Json blank = edit;
    blank["name"] = " ";
    EXPECT_EQ(server.request("PATCH", path, blank, bearer(w.token)).status, 400);

    // Without work the terms may still change; a fixed fee becomes its milestone.
    auto fresh = server.post("/api/v1/projects", {{"clientId", w.client}, {"name", "Audit"}, {"model", "hourly"}}, bearer(w.token));
    const std::string id = fresh.body["id"];
    auto changed = server.request("PATCH", "/api/v1/projects/" + id, to_fixed, bearer(w.token));
    ASSERT_EQ(changed.status, 200) << changed.text;
    EXPECT_EQ(project(id)["model"], "fixed");
    // The request still carried the rate of 12000 from the earlier edit, so null here means the
    // rate was dropped on the change to fixed.
    EXPECT_TRUE(project(id)["rate"].is_null()) << "a fixed-price project has no hourly rate";
    int milestones = 0;
    // The snapshot needs a name of its own: looping directly over a member of the temporary answer
    // would read it after it was destroyed. The loop below filters by project because other
    // projects may have milestones too.
    const auto snapshot = server.get(snapshot_path(), bearer(w.token)).body;
    for (const auto& m : snapshot["milestones"]) {
        if (m["project_id"] == id) {
            ++milestones;
            EXPECT_EQ(m["amount"], 500000);
        }
    }
    EXPECT_EQ(milestones, 1);
}

// The seeded workspace starts with one reminder to close. Saving step 2 must leave it, and saving
// step 3 must remove it.
TEST(Close, SavingTheLastStepRetiresItsReminder) {
    TestServer server;
    const auto token = server.demo_token();
    auto reminders = [&] {
        int n = 0;
        const auto snapshot = server.get(snapshot_path(), bearer(token)).body;
        // The comparison adds 1 for a notification that points at the close and 0 for any other.
        for (const auto& note : snapshot["notifications"]) n += note["target"] == "close";
        return n;
    };
    ASSERT_EQ(reminders(), 1);
    const Json progress = {{"from", "2026-01-01"}, {"to", "2026-02-01"}, {"notes", ""}};
    // Only the step differs between calls; the period stays the same, so both requests concern the
    // same close.
    auto at = [&](int step) {
        Json body = progress;
        body["step"] = step;
        return server.request("PUT", "/api/v1/close", body, bearer(token)).status;
    };
    EXPECT_EQ(at(2), 200);
    EXPECT_EQ(reminders(), 1) << "a close under way still has its reminder";
    EXPECT_EQ(at(3), 200);
    EXPECT_EQ(reminders(), 0);
}

// A client cannot be archived while time is being recorded on one of its projects. The same
// archive request is sent twice, and only the stopped timer in between changes the answer.
TEST(Clients, ArchiveIsRefusedWhileATimerRunsOnTheirWork) {
    TestServer server;
    auto w = make_workspace(server);
    // The demo workspace comes with a timer already present, so the test switches that timer to
    // the new project and has to send its version.
    const auto demo_timer = server.get(snapshot_path(), bearer(w.token)).body["timer"];
    auto started = server.post("/api/v1/timer",
                               {{"action", "switch"}, {"projectId", w.project}, {"version", demo_timer["version"]}},
                               bearer(w.token));
    ASSERT_EQ(started.status, 200) << started.text;
    auto refused = server.post("/api/v1/clients/" + w.client + "/archive", Json::object(), bearer(w.token));
    EXPECT_EQ(refused.status, 409);
    // The switch gave the timer a new state, so the stop takes its version from that answer and
    // not from the snapshot read earlier.
    server.post("/api/v1/timer", {{"action", "stop"}, {"version", started.body["timer"]["version"]}}, bearer(w.token));
    EXPECT_EQ(server.post("/api/v1/clients/" + w.client + "/archive", Json::object(), bearer(w.token)).status, 200);
    auto snapshot = server.get(snapshot_path(), bearer(w.token));
    // An archived client stays in the snapshot and is marked by its archive time.
    EXPECT_FALSE(find_by_id(snapshot.body["clients"], w.client)["archived_at"].is_null());
}

// Once a client is archived, adding an entry, starting a timer and switching a timer to its
// project are all refused with the same code, while an entry recorded earlier can still be
// reviewed.
TEST(Clients, AnArchivedClientsProjectsTakeNoNewWork) {
    TestServer server;
    auto w = make_workspace(server);
    // The demo timer is stopped first so that the later start is refused because of the archived
    // client, not because a timer is already present.
    const auto demo_timer = server.get(snapshot_path(), bearer(w.token)).body["timer"];
    ASSERT_EQ(server.post("/api/v1/timer", {{"action", "stop"}, {"version", demo_timer["version"]}}, bearer(w.token)).status,
              200);
    auto earlier = server.post("/api/v1/entries", entry_body(w.project, "2026-01-07T09:00:00Z", "2026-01-07T10:00:00Z"),
                               bearer(w.token));
    ASSERT_EQ(earlier.status, 201);
    ASSERT_EQ(server.post("/api/v1/clients/" + w.client + "/archive", Json::object(), bearer(w.token)).status, 200);
    const std::string message = "This client is archived. Its projects take no new work.";
    const Json refused[] = {
        entry_body(w.project, "2026-01-08T09:00:00Z", "2026-01-08T10:00:00Z"),
        {{"action", "start"}, {"projectId", w.project}},
    };
    for (const auto& body : refused) {
        // The two bodies go to different endpoints; only the timer body has an action, so that key
        // selects the path.
        auto r = server.post(body.contains("action") ? "/api/v1/timer" : "/api/v1/entries", body, bearer(w.token));
        EXPECT_EQ(r.status, 409) << body.dump();
        EXPECT_EQ(r.code(), "CLIENT_ARCHIVED");
        EXPECT_EQ(r.message(), message);
    }
    // Switching onto its project is new work too; the work already recorded can still be reviewed.
    Json other;
    const auto projects = server.get(snapshot_path(), bearer(w.token)).body["projects"];
    for (const auto& p : projects) {
        // Takes an active project of another client from the seeded data; if several match, the
        // last one is kept.
        if (p["client_id"] != w.client && p["status"] == "active") other = p["id"];
    }
    // A switch needs a timer to switch from, so one is started on a project that still takes work.
    auto running = server.post("/api/v1/timer", {{"action", "start"}, {"projectId", other}}, bearer(w.token));
    ASSERT_EQ(running.status, 200) << running.text;
    auto switched = server.post(
        "/api/v1/timer", {{"action", "switch"}, {"projectId", w.project}, {"version", running.body["timer"]["version"]}},
        bearer(w.token));
    EXPECT_EQ(switched.code(), "CLIENT_ARCHIVED");
    EXPECT_EQ(server.request("PATCH", "/api/v1/entries/" + earlier.body["id"].get<std::string>(),
                             {{"version", 1}, {"reviewed", true}}, bearer(w.token))
                  .status,
              200);
}

// Two sign-ins must give separate workspaces with full sample data, and neither may see the
// other's records.
TEST(Demo, EachSignInGetsItsOwnSeededWorkspace) {
    TestServer server;
    const auto a = server.demo_token();
    const auto b = server.demo_token();
    // Wider than the snapshot's limit: refused.
    EXPECT_EQ(server.get("/api/v1/snapshot?from=2020-01-01&to=2030-01-01", bearer(a)).status, 400);
    auto sa = server.get(snapshot_path(), bearer(a)).body;
    auto sb = server.get(snapshot_path(), bearer(b)).body;
    EXPECT_EQ(sa["mode"], "demo");
    EXPECT_NE(sa["workspace"]["id"], sb["workspace"]["id"]);
    // The set removes repeats, so its size is the number of different pricing models among the
    // seeded projects.
    std::set<std::string> models;
    for (const auto& p : sa["projects"]) models.insert(p["model"].get<std::string>());
    EXPECT_EQ(models.size(), 4u);
    EXPECT_FALSE(sa["timer"].is_null());
    EXPECT_FALSE(sa["repositories"].empty());
    EXPECT_FALSE(sa["suggestions"].empty());
    EXPECT_FALSE(sa["notifications"].empty());
    // A change in one demo never shows in the other.
    auto c = server.post("/api/v1/clients", {{"name", "Only in A"}, {"email", "a@a.example"}}, bearer(a));
    ASSERT_EQ(c.status, 201);
    EXPECT_TRUE(find_by_id(server.get(snapshot_path(), bearer(b)).body["clients"], c.body["id"]).is_null());
    // The seeded clients must have different ids in each workspace, even though both were filled
    // by the same kind of sign-in.
    for (const auto& client : sb["clients"]) {
        EXPECT_TRUE(find_by_id(sa["clients"], client["id"]).is_null());
    }
}

// With the flag off, sign-in is refused with 403, and the public configuration has to report the
// same setting.
TEST(Demo, DisabledWithoutTheDemoFlag) {
    TestServer server(false);
    auto r = server.post("/api/demo/sign-in", Json::object());
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(server.get("/api/config").body["demoEnabled"], false);
}

}  // namespace
}  // namespace kes::server::testing
