// AI description drafting against a loopback stand-in for an OpenAI-compatible
// provider: what is sent (only the selected, saved descriptions), what comes
// back, and the template with a warning whenever the provider is not used or fails.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "test_server.h"
#include "util/crypto.h"

namespace kes::server::testing {
namespace {

// Answers chat completions with `reply`, or fails as told; keeps every request.
class FakeAiProvider {
public:
    // Stall waits 1.5 seconds and then answers as Answer does; Refuse returns a 500 with an error
    // body.
    enum class Mode { Answer, Refuse, Stall };

    // The port is bound before the listening thread starts, so url() is right as soon as the
    // constructor returns. Waiting for is_running means the first request finds a listening
    // server, and that stop() in the destructor has a running one to stop.
    FakeAiProvider() {
        server_.Post("/v1/chat/completions", [this](const httplib::Request& req, httplib::Response& res) {
            {
                // The handler runs on the server's threads while the test reads from its own. The
                // request is recorded before the mode is looked at, so refused and stalled
                // requests count too, and the lock is released before the sleep so that bodies()
                // does not wait for it.
                std::lock_guard lock(mutex_);
                bodies_.push_back(req.body);
                authorization_ = req.get_header_value("Authorization");
            }
            if (mode == Mode::Stall) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            if (mode == Mode::Refuse) {
                res.status = 500;
                res.set_content(R"({"error":{"message":"overloaded"}})", "application/json");
                return;
            }
            // The nested braces make `choices` an array holding one object with a `message`, the
            // shape of a chat completion.
            const Json answer = {{"choices", {{{"message", {{"role", "assistant"}, {"content", reply}}}}}}};
            res.set_content(answer.dump(), "application/json");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // stop() makes listen_after_bind return so the thread can be joined; destroying a std::thread
    // that is still joinable would end the program.
    ~FakeAiProvider() {
        server_.stop();
        thread_.join();
    }
    // The handler holds `this`, so a copy would leave it recording into the original.
    FakeAiProvider(const FakeAiProvider&) = delete;
    FakeAiProvider& operator=(const FakeAiProvider&) = delete;

    // Ends at /v1 while the handler listens on /v1/chat/completions: the server under test has to
    // add the rest of the path.
    [[nodiscard]] std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/v1"; }
    // Returns a copy made under the lock, so a test can go through it while the provider is still
    // serving.
    std::vector<std::string> bodies() {
        std::lock_guard lock(mutex_);
        return bodies_;
    }
    std::string authorization() {
        std::lock_guard lock(mutex_);
        return authorization_;
    }

    // Atomic because the handler reads it on another thread. `reply` is a plain string read
    // without the lock, so set it before making the request that should get it.
    std::atomic<Mode> mode{Mode::Answer};
    std::string reply = "Built the invoice PDF export and its release notes.";

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> bodies_;
    std::string authorization_;
};

class AiDraftingTest : public ::testing::Test {
protected:
    // Keeps the first project's id and the first client's name both to build requests and to look
    // for them in what was sent. AI is switched on here, so a test that wants it off must say so.
    void SetUp() override {
        token = server.demo_token();
        const auto snapshot = server.get(snapshot_path(), bearer(token)).body;
        project = snapshot["projects"][0]["id"];
        client_name = snapshot["clients"][0]["name"];
        set_ai_enabled(true);
    }

    // Goes straight to the database and has no WHERE, so it changes every workspace of this test's
    // server.
    void set_ai_enabled(bool on) {
        auto db = server.app().pool().acquire();
        db->exec("UPDATE workspaces SET ai_enabled = ?", on);
    }

    // Saves an entry from 09:00 to 10:17, which is 77 minutes or 4,620 seconds: the figures the
    // first test searches for in the sent text. Entries made by one test share these times, hence
    // the acknowledged overlap.
    std::string entry(const std::string& description, const std::string& note) {
        auto r = server.post("/api/v1/entries",
                             {{"projectId", project},
                              {"description", description},
                              {"privateNote", note},
                              {"startedAt", "2025-03-03T09:00:00Z"},
                              {"endedAt", "2025-03-03T10:17:00Z"},
                              {"acknowledgeOverlap", true}},
                             bearer(token));
        // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a
        // value. After a failure the id may be empty.
        EXPECT_EQ(r.status, 201) << r.text;
        return r.body.value("id", "");
    }

    Response describe(const Json& ids, bool confirmed = true) {
        return server.post("/api/v1/descriptions",
                           {{"entryIds", ids}, {"style", "concise"}, {"useAI", true}, {"confirmedSharing", confirmed}},
                           bearer(token, new_uuid()));
    }

    // An empty string when there is no warning, so a search in it fails the expectation instead of
    // indexing an empty array.
    static std::string first_warning(const Response& r) {
        return r.body["warnings"].empty() ? "" : r.body["warnings"][0].get<std::string>();
    }

    // Declared before the server because the options callback reads its url(), which needs the
    // bound port. Members are destroyed in reverse, so the provider also outlives the server that
    // calls it.
    FakeAiProvider provider;
    TestServer server{true, "", {}, {}, [this](Options& o) {
                          o.ai = ai::AiSettings{provider.url(), "small-model", "sk-test-key", 1};
                      }};
    std::string token, project, client_name;
};

// Links are checked in both directions: one in a saved description must be replaced before
// sending, and one in the model's reply before it is returned. The two entries come back as a
// single suggestion naming both sources.
TEST_F(AiDraftingTest, OnlyTheSelectedSavedDescriptionsAreSentAndTheModelsDraftComesBack) {
    const auto a = entry("Built the invoice PDF", "Client was slow to reply, keep private");
    const auto b = entry("Release notes, see https://tracker.example/T-12", "");
    provider.reply = "Built the invoice PDF export; details at https://leak.example/x";
    auto r = describe(Json::array({a, b}));
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["provider"], "openai");
    ASSERT_EQ(r.body["suggestions"].size(), 1u);
    const auto& s = r.body["suggestions"][0];
    EXPECT_EQ(s["description"], "Built the invoice PDF export; details at [link omitted]");
    EXPECT_EQ(s["sourceIds"], Json::array({a, b}));

    const auto sent = provider.bodies();
    ASSERT_EQ(sent.size(), 1u);
    const auto request = Json::parse(sent[0]);
    EXPECT_EQ(request["model"], "small-model");
    EXPECT_EQ(provider.authorization(), "Bearer sk-test-key");
    // The second message carries the descriptions; the search for things that must stay out covers
    // the whole body, so the first message is checked as well.
    const auto user = request["messages"][1]["content"].get<std::string>();
    EXPECT_NE(user.find("Built the invoice PDF"), std::string::npos) << user;
    EXPECT_NE(user.find("Release notes, see [link omitted]"), std::string::npos) << user;
    // A word of the private note, the link's host, the client's name, the project and entry ids,
    // and the duration as seconds, as hours and minutes, and as minutes.
    for (const std::string& never : std::vector<std::string>{"private", "tracker.example", client_name, project, a, "4620", "1:17", "77"}) {
        EXPECT_EQ(sent[0].find(never), std::string::npos) << never << " was sent: " << sent[0];
    }
}

// Uses two sessions of the demo data: the first is given a description through the API, the second
// is left as it was. Both are asked for in one call, so the result shows that one falls back to
// its template without holding back the other's draft.
TEST_F(AiDraftingTest, ASessionSharesOnlyItsSavedDescription) {
    auto sessions = server.get("/api/v1/development-sessions", bearer(token)).body;
    ASSERT_GE(sessions.size(), 2u) << sessions.dump();
    const auto& described = sessions[0];
    const auto& bare = sessions[1];
    auto saved = server.request("PATCH", "/api/v1/development-sessions/" + described["id"].get<std::string>(),
                                {{"version", described["version"]}, {"action", "edit"}, {"projectId", described["project_id"]},
                                 {"taskId", described["task_id"]}, {"billable", true}, {"description", "Wrote the export"}},
                                bearer(token));
    ASSERT_EQ(saved.status, 200) << saved.text;
    provider.reply = "Built the CSV export.";
    auto r = server.post("/api/v1/descriptions",
                         {{"entryIds", Json::array()},
                          {"sessionIds", Json::array({described["id"], bare["id"]})},
                          {"useAI", true},
                          {"confirmedSharing", true}},
                         bearer(token, new_uuid()));
    ASSERT_EQ(r.status, 200) << r.text;
    EXPECT_EQ(r.body["provider"], "openai");
    EXPECT_EQ(r.body["suggestions"][0]["description"], "Built the CSV export.");
    EXPECT_EQ(r.body["suggestions"][1]["warnings"].size(), 1u) << "the session without a description keeps its template";
    const auto sent = provider.bodies();
    ASSERT_EQ(sent.size(), 1u) << "nothing is sent for a session without a saved description";
    EXPECT_NE(sent[0].find("Wrote the export"), std::string::npos);
    // Branch names stay out for both sessions, including the one whose description was sent.
    for (const auto& s : {described, bare}) {
        EXPECT_EQ(sent[0].find(s["branch"].get<std::string>()), std::string::npos) << sent[0];
    }
}

// The two calls differ from a working one in a single condition each: first the confirmation is
// missing while the workspace allows AI, then it is given while the workspace does not. The
// different warnings show which condition stopped the call.
TEST_F(AiDraftingTest, NothingIsSentWithoutConsentOrTheWorkspacesPermission) {
    const auto a = entry("Built the invoice PDF", "");
    auto unconfirmed = describe(Json::array({a}), false);
    ASSERT_EQ(unconfirmed.status, 200);
    EXPECT_EQ(unconfirmed.body["provider"], "template");
    EXPECT_NE(first_warning(unconfirmed).find("not confirmed"), std::string::npos) << unconfirmed.text;

    set_ai_enabled(false);
    auto off = describe(Json::array({a}));
    EXPECT_EQ(off.body["provider"], "template");
    EXPECT_NE(first_warning(off).find("off in this workspace"), std::string::npos) << off.text;
    // Checked once at the end, as it covers both calls.
    EXPECT_TRUE(provider.bodies().empty());
}

TEST_F(AiDraftingTest, AFailingOrSilentProviderGivesTheTemplateWithAWarning) {
    const auto a = entry("Built the invoice PDF", "");
    struct Case {
        FakeAiProvider::Mode mode;
        std::string reply;
        const char* warning;
    };
    // Stall stands last on purpose of order: its handler can still be asleep when the server gives
    // up and reads `reply` on waking, so a case after it would change that string while it may be
    // in use.
    const Case cases[] = {
        {FakeAiProvider::Mode::Refuse, "", "refused the request (HTTP 500)"},
        {FakeAiProvider::Mode::Answer, "   ", "answered with no text"},
        {FakeAiProvider::Mode::Stall, "", "did not answer in time"},
    };
    for (const auto& c : cases) {
        provider.mode = c.mode;
        provider.reply = c.reply;
        auto r = describe(Json::array({a}));
        // A failing provider is not a failing request: the caller still gets 200 and a usable
        // text.
        ASSERT_EQ(r.status, 200) << r.text;
        EXPECT_EQ(r.body["provider"], "template") << c.warning;
        // The template here is the saved description with a full stop added, so none of the
        // provider's text shows through.
        EXPECT_EQ(r.body["suggestions"][0]["description"], "Built the invoice PDF.") << c.warning;
        EXPECT_NE(first_warning(r).find(c.warning), std::string::npos) << r.text;
    }
    // Three cases and three requests also mean that a failed call is not sent again.
    EXPECT_EQ(provider.bodies().size(), 3u) << "each case reached the provider";
}

// Reads the configuration reply alone; no draft is asked for, so the address given is not
// contacted by this test's calls.
TEST(AiDrafting, TheServerSaysWhetherAiIsAvailable) {
    TestServer without;
    EXPECT_EQ(without.get("/api/config").body["aiAvailable"], false);
    TestServer with(true, "", {}, {}, [](Options& o) { o.ai = ai::AiSettings{"https://ai.example/v1", "m", "", 5}; });
    EXPECT_EQ(with.get("/api/config").body["aiAvailable"], true);
}

}  // namespace
}  // namespace kes::server::testing
