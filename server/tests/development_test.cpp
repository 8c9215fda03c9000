// Repositories with branch rules, development sessions from the desktop and
// their review, and commit context.

#include <gtest/gtest.h>

#include "services/branch_rules.h"
#include "storage/review_store.h"
#include "storage/session_store.h"
#include "test_server.h"
#include "util/crypto.h"

namespace kes::server::testing {
namespace {

TEST(BranchRules, ExactWinsOneWildcardAssignsSeveralLeaveOpen) {
    using Kind = RuleChoice::Kind;
    const std::vector<BranchRule> rules = {
        {"feature/*", std::string("p1"), std::nullopt, true},
        {"feature/login", std::string("p2"), std::nullopt, true},
        {"*/hotfix-?", std::string("p3"), std::nullopt, false},
        {"fix/*", std::string("p4"), std::nullopt, true},
    };
    struct Case {
        const char* branch;
        Kind kind;
        const char* project;
    };
    const Case cases[] = {
        {"feature/login", Kind::Exact, "p2"},
        {"feature/search", Kind::Wildcard, "p1"},
        {"fix/hotfix-1", Kind::Ambiguous, nullptr},  // fix/* and */hotfix-?
        {"main", Kind::None, nullptr},
        {"feature", Kind::None, nullptr},
    };
    for (const auto& c : cases) {
        const auto choice = choose_rule(rules, c.branch);
        EXPECT_EQ(choice.kind, c.kind) << c.branch;
        if (c.project != nullptr) {
            ASSERT_NE(choice.rule, nullptr);
            EXPECT_EQ(choice.rule->project_id, c.project) << c.branch;
        }
    }
    EXPECT_TRUE(glob_match("a*b*c", "axxbyyc"));
    EXPECT_FALSE(glob_match("a*b*c", "axxbyy"));
}

// Shared start for the session tests: a demo workspace with two projects and one linked repository
// whose tracking is on and whose rules are set. googletest builds a new fixture for each TEST_F,
// so a test cannot lean on sessions or versions left behind by another.
class DevelopmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        token = server.demo_token();
        auto snap = server.get(snapshot_path(), bearer(token)).body;
        project_a = snap["projects"][0]["id"];
        project_b = snap["projects"][1]["id"];
        // Linked without a project, so the default project the tests rely on comes from the PATCH
        // further down.
        auto r = server.post("/api/v1/repositories", {{"projectId", nullptr}, {"identity", "acme/web-app"}, {"alias", "Web"}},
                             bearer(token));
        EXPECT_EQ(r.status, 201) << r.text;
        repo = r.body["id"];
        auto repos = server.get("/api/v1/repositories", bearer(token)).body;
        // A newly linked repository starts with tracking off and at version 1, the version the
        // PATCH below has to send.
        for (const auto& item : repos) {
            if (item["id"] == repo) {
                EXPECT_EQ(item["tracking_enabled"], false);
                EXPECT_EQ(item["version"], 1);
            }
        }
        auto patched = server.request("PATCH", "/api/v1/repositories/" + repo,
                                      {{"projectId", project_a},
                                       {"taskId", nullptr},
                                       {"billable", true},
                                       {"trackingEnabled", true},
                                       {"version", 1},
                                       {"rules", Json::array({{{"pattern", "client-b/*"}, {"projectId", project_b}, {"billable", true}},
                                                              {{"pattern", "*/wip-*"}, {"projectId", nullptr}, {"billable", false}}})}},
                                      bearer(token));
        EXPECT_EQ(patched.status, 200) << patched.text;
    }

    // Posts one session as the desktop would. The local id doubles as the request key, so calling
    // this twice with equal arguments is a true replay. It attaches two evidence items, one at the
    // start and one at the end, and later checks count on that number.
    Response send(const std::string& local_id, const std::string& branch, const std::string& start,
                  const std::string& end, std::int64_t inferred) {
        return server.post("/api/v1/development-sessions",
                           {{"id", local_id},
                            {"repositoryId", repo},
                            {"branch", branch},
                            {"startedAt", start},
                            {"endedAt", end},
                            {"inferredSeconds", inferred},
                            {"evidence", Json::array({{{"at", start}, {"kind", "file_activity"}, {"detail", "3 files"}},
                                                      {{"at", end}, {"kind", "completed"}}})}},
                           bearer(token, local_id));
    }

    // Fetches the list anew on each call, so it shows the state after the latest write. An id that
    // is not listed gives a null Json, which is how the tests recognise a deleted or merged
    // session.
    Json session(const std::string& id) {
        for (const auto& s : server.get("/api/v1/development-sessions", bearer(token)).body) {
            if (s["id"] == id) return s;
        }
        return nullptr;
    }

    TestServer server;
    std::string token, project_a, project_b, repo;
};

// Covers two layers of protection against duplicates, then the choice of project from the branch,
// then the limits on the request body.
TEST_F(DevelopmentTest, SessionsAreAssignedByRulesAndResendsCreateNothingTwice) {
    const auto local = new_uuid();
    auto first = send(local, "client-b/checkout", "2026-02-02T09:00:00.000Z", "2026-02-02T10:00:00.000Z", 3600);
    ASSERT_EQ(first.status, 201) << first.text;
    // Same key and same body, so the answer has to equal the first one in full, not just in its
    // id.
    auto replay = send(local, "client-b/checkout", "2026-02-02T09:00:00.000Z", "2026-02-02T10:00:00.000Z", 3600);
    EXPECT_EQ(replay.body, first.body);
    // Sent again under another key with another merge gap (the desktop's way
    // past a key first used with another body): still the one suggestion.
    auto resent = server.post("/api/v1/development-sessions",
                              {{"id", local},
                               {"repositoryId", repo},
                               {"branch", "client-b/checkout"},
                               {"startedAt", "2026-02-02T09:00:00.000Z"},
                               {"endedAt", "2026-02-02T10:00:00.000Z"},
                               {"inferredSeconds", 3600},
                               {"mergeSeconds", 600},
                               {"evidence", Json::array()}},
                              bearer(token, new_uuid()));
    EXPECT_EQ(resent.status, 201) << resent.text;
    // The key and body differ here, so a key lookup cannot find the earlier reply. The match has
    // to come from the session's own local id.
    EXPECT_EQ(resent.body["id"], first.body["id"]);
    auto s = session(first.body["id"]);
    // client-b/checkout fits one rule, and that rule's project wins over the repository default,
    // project_a.
    EXPECT_EQ(s["project_id"], project_b);
    EXPECT_EQ(s["status"], "suggested");
    EXPECT_EQ(s["confidence"], "high");
    // The resend carried an empty evidence array. Still finding two items shows that it did not
    // overwrite what the first request stored.
    EXPECT_EQ(s["evidence"].size(), 2u);
    EXPECT_EQ(s["alias"], "Web");

    auto ambiguous = send(new_uuid(), "client-b/wip-x", "2026-02-03T09:00:00Z", "2026-02-03T10:00:00Z", 0);
    auto open = session(ambiguous.body["id"]);
    EXPECT_TRUE(open["project_id"].is_null());
    EXPECT_EQ(open["confidence"], "low");
    // main fits no rule, and this is the case where the repository default applies.
    auto fallback = send(new_uuid(), "main", "2026-02-04T09:00:00Z", "2026-02-04T10:00:00Z", 1800);
    EXPECT_EQ(session(fallback.body["id"])["project_id"], project_a);

    // Schema edges of the session body.
    Json body = {{"id", new_uuid()}, {"repositoryId", repo}, {"branch", "main"}, {"startedAt", "2026-02-05T09:00:00Z"},
                 {"endedAt", "2026-02-05T10:00:00Z"}, {"inferredSeconds", 604801}, {"evidence", Json::array()}};
    // 604800 seconds are seven days (7 * 86400), and the body starts one second above that. The
    // steps below mend one field and break another, so each refusal has a single cause.
    EXPECT_EQ(server.post("/api/v1/development-sessions", body, bearer(token)).status, 400);
    // The limit itself is allowed, although the session spans just one hour: the last request
    // keeps this value and is accepted. The 400 that follows is therefore due to the evidence kind
    // "typing".
    body["inferredSeconds"] = 604800;
    body["evidence"] = Json::array({{{"at", "2026-02-05T09:00:00Z"}, {"kind", "typing"}}});
    EXPECT_EQ(server.post("/api/v1/development-sessions", body, bearer(token)).status, 400);
    body["evidence"] = Json::array();
    // The body is well formed now, so an unknown repository gives 404 rather than 400.
    body["repositoryId"] = new_uuid();
    EXPECT_EQ(server.post("/api/v1/development-sessions", body, bearer(token)).status, 404);
    body["repositoryId"] = repo;
    // Uses the same session id as the refused attempts. Getting 201 shows that they left nothing
    // behind that blocks it.
    auto ok = server.post("/api/v1/development-sessions", body, bearer(token));
    ASSERT_EQ(ok.status, 201);
    // Reads the column straight from the database to see what is stored when the body leaves out
    // mergeSeconds: 300.
    auto db = server.app().pool().acquire();
    // next() has to move to the row before get() reads column 0.
    auto cur = db->query("SELECT merge_seconds FROM development_sessions WHERE id = ?", ok.body["id"].get<std::string>());
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::int64_t>(0), 300);
}

TEST_F(DevelopmentTest, EverySuggestionIsListedHoweverMuchNewerHistoryThereIs) {
    const std::string ws = server.get(snapshot_path(), bearer(token)).body["workspace"]["id"];
    {
        auto db = server.app().pool().acquire();
        for (int i = 0; i < 3; ++i) {
            store::SessionRow s;
            s.local_id = new_uuid();
            s.repository_id = repo;
            s.branch = "old/suggestion";
            s.started_at = 1'700'000'000 + i;
            s.ended_at = s.started_at + 60;
            store::insert_session(*db, ws, s, s.ended_at);
        }
        for (int i = 0; i < 501; ++i) {
            store::SessionRow s;
            s.local_id = new_uuid();
            s.repository_id = repo;
            s.branch = "newer/history";
            s.status = i % 2 == 0 ? SessionStatus::Approved : SessionStatus::Discarded;
            s.started_at = 1'800'000'000 + i;
            s.ended_at = s.started_at + 60;
            store::insert_session(*db, ws, s, s.ended_at);
        }
    }
    const auto list = server.get("/api/v1/development-sessions", bearer(token)).body;
    std::size_t old_suggestions = 0, decided = 0;
    for (const auto& s : list) {
        old_suggestions += s["branch"] == "old/suggestion" ? 1 : 0;
        decided += s["status"] != "suggested" ? 1 : 0;
    }
    EXPECT_EQ(old_suggestions, 3u);
    EXPECT_EQ(decided, 500u);
    EXPECT_EQ(list[0]["started_at"], "2027-01-15T08:08:20Z") << "newest first";
}

// Follows one session from refused approvals through a successful one to removal of its history,
// checking the time entry it leaves.
TEST_F(DevelopmentTest, ApproveTurnsASuggestionIntoAnEntry) {
    auto sent = send(new_uuid(), "main", "2026-02-10T09:00:00Z", "2026-02-10T10:30:00Z", 5400);
    const std::string id = sent.body["id"];
    const auto path = "/api/v1/development-sessions/" + id + "/approve";
    // The approved range is an hour although the session ran for 90 minutes, so the checks can
    // tell approved time from inferred time (5400 seconds).
    Json approval = {{"version", 1}, {"projectId", project_a}, {"taskId", nullptr}, {"billable", true},
                     {"description", "   "}, {"startedAt", "2026-02-10T09:00:00Z"}, {"endedAt", "2026-02-10T10:00:00Z"}};
    EXPECT_EQ(server.post(path, approval, bearer(token)).status, 400);  // blank description
    approval["description"] = "  Built the sign-in page.  ";
    approval["version"] = 2;
    EXPECT_EQ(server.post(path, approval, bearer(token)).status, 409);  // stale
    // Version 1 still works after the two refusals, so a failed approval does not advance the
    // version.
    approval["version"] = 1;
    auto approved = server.post(path, approval, bearer(token));
    ASSERT_EQ(approved.status, 200) << approved.text;
    auto s = session(id);
    EXPECT_EQ(s["status"], "approved");
    EXPECT_EQ(s["time_entry_id"], approved.body["time_entry_id"]);
    // 09:00 to 10:00 as approved, not the 5400 seconds first sent.
    EXPECT_EQ(s["adjusted_seconds"], 3600);
    EXPECT_FALSE(s["approved_at"].is_null());
    // Plain auto copies the array. A reference would point into the response, which is gone after
    // this statement.
    auto entries = server.get("/api/v1/snapshot?from=2026-02-09&to=2026-02-11", bearer(token)).body["entries"];
    bool found = false;
    for (const auto& e : entries) {
        if (e["id"] == approved.body["time_entry_id"]) {
            found = true;
            // The spaces around the description were trimmed. The same trimming leaves nothing of
            // the blank one refused earlier.
            EXPECT_EQ(e["description"], "Built the sign-in page.");
            EXPECT_EQ(e["reviewed"], true);
        }
    }
    EXPECT_TRUE(found);
    // Approval moved the session to version 2, so this request is up to date and the 409 comes
    // from the status alone. The delete below succeeds with the same version.
    approval["version"] = 2;
    EXPECT_EQ(server.post(path, approval, bearer(token)).status, 409);  // already approved

    // Deleting the history keeps the entry.
    auto removed = server.request("PATCH", "/api/v1/development-sessions/" + id, {{"version", 2}, {"action", "delete"}},
                                  bearer(token));
    EXPECT_EQ(removed.status, 200);
    EXPECT_TRUE(session(id).is_null());
    entries = server.get("/api/v1/snapshot?from=2026-02-09&to=2026-02-11", bearer(token)).body["entries"];
    EXPECT_EQ(entries.size() >= 1u, true);
}

// Walks one session through split, merge, edit and discard. Each accepted change raises the
// version by one, from 1 to 4 before the discard, while refused requests leave it alone.
TEST_F(DevelopmentTest, SplitThenMergeRestoresTheSession) {
    auto sent = send(new_uuid(), "main", "2026-02-12T09:00:00Z", "2026-02-12T11:00:00Z", 7200);
    const std::string id = sent.body["id"];
    const auto path = "/api/v1/development-sessions/" + id;
    // Splitting exactly at the end would leave an empty second part, so it is refused.
    EXPECT_EQ(server.request("PATCH", path, {{"version", 1}, {"action", "split"}, {"splitAt", "2026-02-12T11:00:00Z"}},
                             bearer(token)).status,
              400);
    auto split = server.request("PATCH", path, {{"version", 1}, {"action", "split"}, {"splitAt", "2026-02-12T09:30:00Z"}},
                                bearer(token));
    ASSERT_EQ(split.status, 200) << split.text;
    // The original id keeps the earlier part. The answer carries the id of the new, later part.
    const std::string second = split.body["id"];
    auto a = session(id);
    auto b = session(second);
    EXPECT_EQ(a["ended_at"], "2026-02-12T09:30:00Z");
    // The two hours are cut after 30 minutes: 1800 seconds stay here and 7200 - 1800 = 5400 go to
    // the new session.
    EXPECT_EQ(a["inferred_seconds"], 1800);
    EXPECT_EQ(b["started_at"], "2026-02-12T09:30:00Z");
    EXPECT_EQ(b["inferred_seconds"], 5400);
    // The two evidence items are shared out between the parts, with none lost or copied.
    EXPECT_EQ(a["evidence"].size() + b["evidence"].size(), 2u);

    // Only compatible sessions merge.
    auto other_branch = send(new_uuid(), "client-b/x", "2026-02-12T12:00:00Z", "2026-02-12T13:00:00Z", 3600);
    // Both versions are current here, so the 400 is about the sessions not fitting together. They
    // differ in branch and, through the rules, in project.
    EXPECT_EQ(server.request("PATCH", path, {{"version", 2}, {"action", "merge"}, {"otherId", other_branch.body["id"]}, {"otherVersion", 1}},
                             bearer(token)).status,
              400);
    // The other session's version is checked too. Without that, a merge could swallow a change the
    // caller has not seen.
    EXPECT_EQ(server.request("PATCH", path, {{"version", 2}, {"action", "merge"}, {"otherId", second}, {"otherVersion", 9}},
                             bearer(token)).status,
              409);
    auto merged = server.request("PATCH", path, {{"version", 2}, {"action", "merge"}, {"otherId", second}, {"otherVersion", 1}},
                                 bearer(token));
    ASSERT_EQ(merged.status, 200) << merged.text;
    auto whole = session(id);
    EXPECT_EQ(whole["started_at"], "2026-02-12T09:00:00Z");
    EXPECT_EQ(whole["ended_at"], "2026-02-12T11:00:00Z");
    // 1800 + 5400 gives back the original 7200, and the absorbed session disappears from the list.
    EXPECT_EQ(whole["inferred_seconds"], 7200);
    EXPECT_EQ(whole["evidence"].size(), 2u);
    EXPECT_TRUE(session(second).is_null());

    // Edit and discard.
    auto edited = server.request("PATCH", path,
                                 {{"version", 3}, {"action", "edit"}, {"startedAt", "2026-02-12T09:10:00Z"},
                                  {"durationSeconds", 3000}, {"projectId", project_b}, {"taskId", nullptr},
                                  {"billable", false}, {"description", "Draft"}},
                                 bearer(token));
    ASSERT_EQ(edited.status, 200) << edited.text;
    whole = session(id);
    // The edit is kept as a proposal in its own fields: a start of 09:10 and 3000 seconds, which
    // would end at 10:00.
    EXPECT_EQ(whole["proposed_started_at"], "2026-02-12T09:10:00Z");
    EXPECT_EQ(whole["adjusted_seconds"], 3000);
    EXPECT_EQ(whole["project_id"], project_b);
    EXPECT_EQ(whole["description"], "Draft");
    EXPECT_EQ(server.request("PATCH", path, {{"version", 4}, {"action", "discard"}}, bearer(token)).status, 200);
    // Discarding keeps the session in the list with a new status, unlike the delete action, after
    // which it is no longer listed.
    EXPECT_EQ(session(id)["status"], "discarded");
}

// Checks the limits on repository settings and on commit reports, and that repeating a link or a
// commit adds no second record.
TEST_F(DevelopmentTest, RepositoryAndCommitSchemas) {
    const auto path = "/api/v1/repositories/" + repo;
    // Version 2 is current after SetUp, so the refusals that follow come from the rules and not
    // from a stale version.
    Json settings = {{"projectId", nullptr}, {"billable", true}, {"trackingEnabled", true}, {"version", 2},
                     {"rules", Json::array({{{"pattern", "has space"}, {"projectId", nullptr}, {"billable", true}}})}};
    EXPECT_EQ(server.request("PATCH", path, settings, bearer(token)).status, 400);
    settings["rules"] = Json::array();
    // The patterns b0 to b100 are distinct and without spaces, which leaves their number, 101, as
    // the reason for the 400.
    for (int i = 0; i < 101; ++i) settings["rules"].push_back({{"pattern", "b" + std::to_string(i)}, {"projectId", nullptr}, {"billable", true}});
    EXPECT_EQ(server.request("PATCH", path, settings, bearer(token)).status, 400);
    settings["rules"] = Json::array();
    // With the rules valid again, the old version is the one thing wrong, and the answer changes
    // from 400 to 409.
    settings["version"] = 1;
    EXPECT_EQ(server.request("PATCH", path, settings, bearer(token)).status, 409);
    EXPECT_EQ(server.post("/api/v1/repositories", {{"projectId", nullptr}, {"identity", "no-slash"}, {"alias", ""}},
                          bearer(token)).status,
              400);
    // Linking the same identity again answers the existing record.
    EXPECT_EQ(server.post("/api/v1/repositories", {{"projectId", nullptr}, {"identity", "acme/web-app"}, {"alias", "x"}},
                          bearer(token)).body["id"],
              repo);

    Json activity = {{"identity", "acme/web-app"},
                     {"commits", Json::array({{{"ref", "ABCDEF1"}, {"occurredAt", "2026-02-20T10:00:00Z"}}})}};
    EXPECT_EQ(server.post("/api/v1/activity", activity, bearer(token)).status, 400);  // upper-case ref
    // One commit listed twice in the same request, the second time without a subject. It has to
    // count as one suggestion and keep the subject "Add login".
    activity["commits"] = Json::array({{{"ref", "abcdef1"}, {"occurredAt", "2026-02-20T10:00:00Z"}, {"subject", "Add login"}},
                                       {{"ref", "abcdef1"}, {"occurredAt", "2026-02-20T10:00:00Z"}}});
    auto ok = server.post("/api/v1/activity", activity, bearer(token));
    ASSERT_EQ(ok.status, 200) << ok.text;
    EXPECT_EQ(ok.body["suggestions"], 1);
    bool found = false;
    // Kept in a variable because indexing the body yields a reference into it, which the loop and
    // the failure message both use.
    const auto snap = server.get(snapshot_path(), bearer(token));
    for (const auto& s : snap.body["suggestions"]) {
        if (s["commit_ref"] == "abcdef1") {
            found = true;
            EXPECT_EQ(s["status"], "pending");
            EXPECT_EQ(s["subject"], "Add login");
            // Unlike the session changes above, accepting a suggestion sends no version.
            EXPECT_EQ(server.request("PATCH", "/api/v1/suggestions/" + s["id"].get<std::string>(), {{"status", "accepted"}},
                                     bearer(token)).status,
                      200);
        }
    }
    EXPECT_TRUE(found) << snap.text.substr(0, 300) << snap.body["suggestions"].dump();
}

}  // namespace
}  // namespace kes::server::testing
