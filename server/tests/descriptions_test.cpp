// Description suggestions: the redaction and template rules as plain functions,
// then the endpoint against a real server (scoping, schema, private notes).

#include <gtest/gtest.h>

#include "services/description_text.h"
#include "test_server.h"
#include "util/crypto.h"

namespace kes::server::testing {
namespace {

using descriptions::describe_branch;
using descriptions::describe_notes;
using descriptions::redact_text;

// Checks how free text becomes an invoice-ready description. The first three tests call the plain
// functions with tables of input and exact output, so a change to a template, a marker or a join
// shows up as a text difference. The rest go through the endpoint on a running server, where
// entries and sessions are created or looked up first and then named by id. There the same rules
// show through the reply, together with source ids, warnings and refusals.
TEST(DescriptionText, RedactionRemovesKeysCredentialsAndLinks) {
    const std::string classic = "ghp_" + std::string(36, 'a');
    struct Case {
        std::string in;
        std::string out;
        bool removed;
    };
    // The removed flag tells of replaced secrets and links, not of tidying: the tab and the \x01
    // become spaces, the closing \x7f leaves nothing, and the flag stays false. A credential needs
    // a whole key word followed by a colon or equals sign, so "token was" and "secretary:" pass
    // through. Its value ends at the next blank, which keeps "rotated". A link takes its closing
    // full stop with it.
    const Case cases[] = {
        {"Fix\tlogin\x01page\x7f", "Fix login page", false},
        {"keys sk_test_51Habc and pk_live_XyZ9", "keys [redacted] and [redacted]", true},
        {"desk_live_abc stays", "desk_live_abc stays", false},  // not at the start of a word
        {"pat " + classic + " end", "pat [redacted] end", true},
        {"github_pat_11ABCDEFG0_abcdefghijklmnop", "[redacted]", true},
        {"ai sk-proj-abcdefghijklmnopqrstuvwxyz", "ai [redacted]", true},
        {"sk-1 is a ticket", "sk-1 is a ticket", false},
        {"Password: hunter2 rotated", "[redacted credential] rotated", true},
        {"set API_KEY=abc123", "set [redacted credential]", true},
        {"token = abc", "[redacted credential]", true},
        {"api-key:x apikey=y", "[redacted credential] [redacted credential]", true},
        {"the token was rotated; secretary: Jo", "the token was rotated; secretary: Jo", false},
        {"see https://example.com/a?b=1 and HTTP://x.example.", "see [link omitted] and [link omitted]", true},
        {"  padded \n", "padded", false},
    };
    for (const auto& c : cases) {
        const auto r = redact_text(c.in);
        EXPECT_EQ(r.text, c.out) << c.in;
        EXPECT_EQ(r.removed, c.removed) << c.in;
    }
}

// A note with text wins over the branch in the case shown: it comes back trimmed and redacted,
// without a template around it or an added full stop. A blank note counts as none.
TEST(DescriptionText, BranchTemplatesPerStyle) {
    const std::string add_note = "Development work — add a note describing the work performed.";
    struct Case {
        const char* branch;
        const char* style;
        const char* note;
        std::string out;
    };
    // The part up to the first slash is dropped, and runs of hyphens and underscores become one
    // space: "bugfix/cart--totals" gives "cart totals". The technical style keeps the branch name
    // as it is, slash included. An unknown style gives the professional wording instead of an
    // error, and "feature/" has nothing left to describe, so it asks for a note.
    const Case cases[] = {
        {"feature/client-a-login_page", "concise", "", "Work on client a login page."},
        {"feature/client-a-login_page", "professional", "",
         "Worked on client a login page; review and confirm the scope of work."},
        {"bugfix/cart--totals", "detailed", "",
         "Development work related to cart totals. Review the session evidence and add confirmed changes or testing "
         "details."},
        {"feature/cart-totals", "technical", "",
         "Development activity on branch feature/cart-totals; scope and outcome to be confirmed."},
        {"feature/cart", "unknown", "", "Worked on cart; review and confirm the scope of work."},
        {"fix/see-https://x.example/a", "concise", "", "Work on see [link omitted]."},
        {"feature/x", "concise", "  Fixed the token=abc123 leak ", "Fixed the [redacted credential] leak"},
        {"feature/", "concise", "", add_note},
        {"", "professional", "   ", add_note},
    };
    for (const auto& c : cases) EXPECT_EQ(describe_branch(c.branch, c.style, c.note), c.out) << c.branch << " " << c.style;
    // These names say nothing about the work, so every listed style gives the same request for a
    // note.
    for (const char* branch : {"main", "master", "HEAD"}) {
        for (auto style : descriptions::kStyles) EXPECT_EQ(describe_branch(branch, style, ""), add_note) << branch;
    }
}

TEST(DescriptionText, NotesCombineSkipBlanksAndRepeatsAndStayWithinTheLimit) {
    const std::vector<std::string> notes = {"Built the revenue chart.", "  ", "Dashboard filters and saved views",
                                            "built the revenue chart", "API retries; "};
    // Repeats are matched without regard to letter case or the closing full stop, so the note at
    // index 3 adds no text to what index 0 said.
    const auto concise = describe_notes(notes, "concise");
    // Notes joined by semicolons lose their own full stop and their opening capital, but "API"
    // keeps its capitals.
    EXPECT_EQ(concise.description, "Built the revenue chart; dashboard filters and saved views; API retries.");
    // The repeat at index 3 still counts as used, because its content is in the text. Only the
    // blank at index 1 is missing, so callers can map these positions back to their sources.
    EXPECT_EQ(concise.used, (std::vector<std::size_t>{0, 2, 3, 4}));
    EXPECT_EQ(describe_notes(notes, "professional").description,
              "Built the revenue chart. Dashboard filters and saved views. API retries.");
    EXPECT_EQ(describe_notes(notes, "detailed").description,
              "Work performed: Built the revenue chart. Dashboard filters and saved views. API retries.");
    EXPECT_EQ(describe_notes(notes, "technical").description,
              "Engineering work: Built the revenue chart; dashboard filters and saved views; API retries.");
    EXPECT_TRUE(describe_notes({"", " \t"}, "concise").used.empty());

    // Three long notes cannot all fit in 2,000 characters: the third is left out.
    const std::vector<std::string> long_notes = {std::string(900, 'a'), std::string(900, 'b'), std::string(900, 'c')};
    // Two notes make 1,800 characters before punctuation, and the third would bring that to 2,700.
    // The flag lets a caller tell a note dropped for length from a blank one, since both are
    // missing from used.
    const auto limited = describe_notes(long_notes, "professional");
    EXPECT_LE(limited.description.size(), descriptions::kMaxDescription);
    EXPECT_EQ(limited.used, (std::vector<std::size_t>{0, 1}));
    EXPECT_TRUE(limited.left_out_for_length);
}

// Each test gets its own server, signed-in token and project, so entries made in one test are not
// seen by another.
class DescriptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        token = server.demo_token();
        project = server.get(snapshot_path(), bearer(token)).body["projects"][0]["id"];
    }

    // Creates a one-hour entry on the given day and returns its id. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value, so after a failure the test goes
    // on with an empty id.
    std::string entry(const std::string& description, const std::string& day, const std::string& note = "") {
        auto r = server.post("/api/v1/entries",
                             {{"projectId", project},
                              {"description", description},
                              {"privateNote", note},
                              {"startedAt", day + "T09:00:00Z"},
                              {"endedAt", day + "T10:00:00Z"}},
                             bearer(token));
        EXPECT_EQ(r.status, 201) << r.text;
        return r.body.value("id", "");
    }

    // Sends the body as the fixture's user unless another token is given, with a new uuid on every
    // call.
    Response describe(const Json& body, const std::string& as = "") {
        return server.post("/api/v1/descriptions", body, bearer(as.empty() ? token : as, new_uuid()));
    }

    TestServer server;
    std::string token, project;
};

TEST_F(DescriptionsTest, EntriesBecomeOneTemplateSuggestionWithoutPrivateNotes) {
    // The note holds the word "private" so that the search of the whole reply below can find a
    // leak.
    const auto a = entry("Built the invoice PDF", "2025-03-03", "Client was slow to reply, keep private");
    const auto b = entry("Release notes, see https://tracker.example/T-12", "2025-03-04");
    // An entry without a description does not fail the request. It is left out of sourceIds and
    // counted in the reply's own warnings, while the removed link is reported on the suggestion.
    const auto blank = entry("", "2025-03-05");
    auto r = describe({{"entryIds", Json::array({a, b, blank})}, {"style", "concise"}});
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["provider"], "template");
    ASSERT_EQ(r.body["suggestions"].size(), 1u);
    const auto& s = r.body["suggestions"][0];
    EXPECT_EQ(s["description"], "Built the invoice PDF; release notes, see [link omitted].");
    EXPECT_EQ(s["sourceIds"], Json::array({a, b}));
    EXPECT_EQ(s["warnings"].size(), 1u);  // the link was removed
    EXPECT_EQ(r.body["warnings"], Json::array({"1 selected entry has no description and was left out."}));
    // The search covers the raw reply, warnings and field names included, so any new text there
    // holding this word would fail the test too.
    EXPECT_EQ(r.text.find("private"), std::string::npos);
    EXPECT_EQ(r.text.find("tracker.example"), std::string::npos);

    // Asking for AI drafting sends nothing anywhere: the template answers, with a warning.
    auto ai = describe({{"entryIds", Json::array({a})}, {"useAI", true}, {"confirmedSharing", true}});
    ASSERT_EQ(ai.status, 200) << ai.text;
    EXPECT_EQ(ai.body["provider"], "template");
    EXPECT_EQ(ai.body["suggestions"][0]["description"], "Built the invoice PDF.");
    ASSERT_EQ(ai.body["warnings"].size(), 1u);
    EXPECT_NE(ai.body["warnings"][0].get<std::string>().find("not configured"), std::string::npos);
}

TEST_F(DescriptionsTest, SessionsAreDescribedFromTheirSavedNoteOrBranch) {
    auto sessions = server.get("/api/v1/development-sessions", bearer(token)).body;
    std::string csv_export;
    for (const auto& s : sessions) {
        if (s["branch"] == "feature/csv-export") csv_export = s["id"];
    }
    ASSERT_FALSE(csv_export.empty()) << sessions.dump();
    // An empty entryIds list is accepted as long as sessionIds names something. This session is
    // described from its branch.
    auto r = describe({{"entryIds", Json::array()}, {"sessionIds", Json::array({csv_export})}, {"style", "concise"}, {"useAI", true}});
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["suggestions"][0]["description"], "Work on csv export.");
    EXPECT_EQ(r.body["suggestions"][0]["sourceIds"], Json::array({csv_export}));

    const auto& s = sessions[0];
    // The edit sends back the version just read, along with the session's own project and task,
    // and changes the description.
    auto saved = server.request("PATCH", "/api/v1/development-sessions/" + s["id"].get<std::string>(),
                                {{"version", s["version"]}, {"action", "edit"}, {"projectId", s["project_id"]},
                                 {"taskId", s["task_id"]}, {"billable", true}, {"description", "Wrote the export, secret: abc"}},
                                bearer(token));
    ASSERT_EQ(saved.status, 200) << saved.text;
    auto from_note = describe({{"entryIds", Json::array()}, {"sessionIds", Json::array({s["id"]})}, {"style", "technical"}});
    // Once saved, the note replaces the branch template even in the technical style, and the reply
    // shows it with the credential replaced.
    EXPECT_EQ(from_note.body["suggestions"][0]["description"], "Wrote the export, [redacted credential]");
    EXPECT_EQ(from_note.body["suggestions"][0]["warnings"].size(), 1u);
}

TEST_F(DescriptionsTest, IdsOfAnotherWorkspaceAreNotFound) {
    // This id is valid for the caller, so the refusals below show that one unknown id fails the
    // whole request instead of giving a partial answer.
    const auto mine = entry("Mine", "2025-03-03");
    const auto other_token = server.demo_token();
    const auto others_session = server.get("/api/v1/development-sessions", bearer(other_token)).body[0]["id"];
    const Json cases[] = {
        {{"entryIds", Json::array({mine})}, {"sessionIds", Json::array({others_session})}},
        {{"entryIds", Json::array({mine, new_uuid()})}},
    };
    for (const auto& body : cases) {
        auto r = describe(body);
        EXPECT_EQ(r.status, 404) << body.dump();
        // Another workspace's id and an id that was just made up get the same answer, so a reply
        // does not tell whether a foreign id exists.
        EXPECT_EQ(r.code(), "NOT_FOUND");
    }
    auto theirs = describe({{"entryIds", Json::array({mine})}}, other_token);
    EXPECT_EQ(theirs.status, 404);
    EXPECT_EQ(theirs.text.find("Mine"), std::string::npos);
}

TEST_F(DescriptionsTest, RequestBodiesAreChecked) {
    Json many = Json::array();
    for (int i = 0; i < 501; ++i) many.push_back(new_uuid());
    // Dropping one of the 501 ids gives a list of 500, so the two lists sit on either side of the
    // limit.
    Json most = many;
    most.erase(most.size() - 1);
    Json sessions = Json::array();
    for (int i = 0; i < 51; ++i) sessions.push_back(new_uuid());
    // At least one id is needed across both lists, and entryIds must be present. Unlike the plain
    // functions, the endpoint refuses an unknown style.
    const Json refused[] = {
        Json::object(),
        {{"entryIds", "not a list"}},
        {{"entryIds", Json::array()}},
        {{"entryIds", Json::array()}, {"sessionIds", Json::array()}},
        {{"entryIds", Json::array({"not-a-uuid"})}},
        {{"entryIds", many}},
        {{"entryIds", Json::array()}, {"sessionIds", sessions}},
        {{"entryIds", Json::array({new_uuid()})}, {"style", "poetic"}},
        {{"entryIds", Json::array({new_uuid()})}, {"useAI", "yes"}},
    };
    for (const auto& body : refused) {
        auto r = describe(body);
        // The body is cut to 120 characters so that a failure with hundreds of ids stays readable.
        EXPECT_EQ(r.status, 400) << body.dump().substr(0, 120);
        EXPECT_EQ(r.code(), "INVALID_REQUEST");
        EXPECT_FALSE(r.message().empty());
    }
    // 500 ids pass the schema; none of them exists here.
    EXPECT_EQ(describe({{"entryIds", most}}).status, 404);
    // Repeats and upper-case ids name the same entry once.
    const auto id = entry("Once", "2025-03-06");
    std::string upper = id;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    auto r = describe({{"entryIds", Json::array({id, upper, id})}});
    ASSERT_EQ(r.status, 200) << r.text;
    // Three spellings of one id give one source, in the form the server first returned.
    EXPECT_EQ(r.body["suggestions"][0]["sourceIds"], Json::array({id}));
}

}  // namespace
}  // namespace kes::server::testing
