/*
 * Runs the workspace, sign-in and export commands through the dispatcher against an HTTPS server
 * on loopback. SetUp registers the routes, starts the server and only then builds the client and
 * the dispatcher that use it. A test sends a command with run() or call_async() and compares the
 * answer with what changed: the tracking state, the keychain, the files, the fake dialogs and the
 * requests in `seen`. The routes run on the server's own threads, so they share data with the test
 * under `mutex`.
 */
#include <condition_variable>
#include <mutex>

#include "kes/tracking/json.h"
#include "tls_test_server.h"
#include "tracking_fixture.h"

namespace kes::desktop {
namespace {

using namespace testing;

// A PDF's start with bytes no text decoding would keep.
const std::string kPdfBytes("%PDF-1.5\n\x00\xff\x80" "binary", 18);

// The workspace server stand-in: a real TLS server on loopback.
class WorkspaceCommands : public CommandFixture {
protected:
    kes::testing::TlsTestServer server{temp.path()};
    // Shared with the client, so a test can look up the token a command has stored.
    std::shared_ptr<MemoryKeychain> keychain = std::make_shared<MemoryKeychain>();
    // The routes take it to touch `snapshot`, `seen` and `stalled`. A test must not hold it while
    // it waits for an answer, since the route would then wait for the test.
    std::mutex mutex;
    Json snapshot = {{"workspace", {{"id", "A"}}}};
    std::vector<std::string> seen;  // "METHOD target"
    // "/api/v1/stall" answers only once released; `stalled` counts arrivals.
    std::promise<void> release_stalled;
    // A shared future, because many stalled routes and the open picker wait for the same signal.
    std::shared_future<void> stalled_released = release_stalled.get_future().share();
    bool released = false;
    int stalled = 0;
    std::condition_variable stalled_changed;

    void release() {
        // Called by a test and again by TearDown. The flag lets only the first call through, as
        // setting a promise twice throws.
        if (!std::exchange(released, true)) release_stalled.set_value();
    }

    void SetUp() override {
        // Takes the lock itself, so a route calls it before locking: std::mutex cannot be locked
        // twice by one thread. The routes hold copies of it because they outlive this function.
        auto record = [this](const httplib::Request& request) {
            std::lock_guard lock(mutex);
            seen.push_back(request.method + " " + request.target);
        };
        auto& http = server.http();
        http.Get("/api/v1/snapshot", [this, record](const httplib::Request& request, httplib::Response& response) {
            record(request);
            std::lock_guard lock(mutex);
            response.set_content(snapshot.dump(), "application/json");
        });
        // Answers with a workspace of its own, "Z", so a POST wrongly treated as a snapshot load
        // would show in the active workspace.
        http.Post("/api/v1/snapshot", [record](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(R"({"workspace":{"id":"Z"}})", "application/json");
        });
        http.Get("/api/v1/broken", [record](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.status = 503;
            response.set_content(R"({"error":{"code":"DOWN","message":"Down"}})", "application/json");
        });
        http.Get("/api/session", [record](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // Only "ks_good" is accepted; any other token, or none, gets 401.
            response.status = request.get_header_value("Authorization") == "Bearer ks_good" ? 204 : 401;
        });
        http.Post("/api/demo/sign-in", [record](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(R"({"token":"ks_demo"})", "application/json");
        });
        http.Post("/api/sign-out", [record](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.status = 204;
        });
        http.Get(R"(/api/v1/exports/(\w+))", [record](const httplib::Request& request, httplib::Response& response) {
            record(request);
            if (request.matches[1] == "time") {
                response.set_content("date,minutes\n2026-12-01,90\n", "text/csv");
            } else {
                response.status = 404;
                response.set_content(R"({"error":{"code":"NOT_FOUND","message":"No such export"}})", "application/json");
            }
        });
        // A document, a refused one and one that is not a PDF at all.
        http.Get(R"(/api/v1/invoices/([0-9a-f-]+)/pdf)", [record](const httplib::Request& request,
                                                                   httplib::Response& response) {
            record(request);
            const auto id = request.matches[1].str();
            // The first character of the id picks the answer: "0" gives the PDF, "1" a 404, and
            // anything else, such as "2", a page of HTML with a success status.
            if (id.starts_with("0")) {
                response.set_header("Content-Disposition", "attachment; filename=\"kestrum-invoice-INV-0007.pdf\"");
                response.set_content(kPdfBytes, "application/pdf");
            } else if (id.starts_with("1")) {
                response.status = 404;
                response.set_content(R"({"error":{"code":"NOT_FOUND","message":"This invoice was not found."}})",
                                     "application/json");
            } else {
                response.set_content("<html>login</html>", "text/html");
            }
        });
        http.Get("/api/v1/stall", [this](const httplib::Request&, httplib::Response& response) {
            {
                // The lock must end before the wait below. Held any longer, it would keep the
                // other stalled requests from being counted, and `stalled` would stop at 1.
                std::lock_guard lock(mutex);
                ++stalled;
            }
            stalled_changed.notify_all();
            stalled_released.wait();
            response.set_content("{}", "application/json");
        });
        // Enough server threads for every request the tests hold open at once.
        http.new_task_queue = [] { return new httplib::ThreadPool(64); };
        server.start();
        // Comes last because it calls make_client(), which needs the address and the certificate
        // file of the running server.
        CommandFixture::SetUp();
    }

    void TearDown() override {
        // First of all, so that a test that stopped early leaves no route waiting for the signal
        // while the rest is taken down.
        release();
        // The client's open connections go before the server, which would
        // otherwise wait out their keep-alive time.
        dispatcher.reset();
        state.reset();
    }

    Client make_client() override {
        ClientOptions options;
        options.keychain = keychain;
        // Makes the client accept the test server's certificate, which no public authority has
        // signed.
        options.extra_ca_file = server.ca_file().string();
        return *Client::create(server.url(), "http://localhost:1420", options);
    }

    // Tokens are filed under the server's address with a slash at the end, so the lookup has to
    // add it.
    std::optional<std::string> stored_token() { return keychain->stored("com.kestrum.desktop", server.url() + "/"); }

    Answer load_snapshot(std::string_view id) {
        {
            // The lock covers only the change. The route takes the same lock to answer, and run()
            // waits for that answer, so holding it across the call would block both.
            std::lock_guard lock(mutex);
            snapshot = {{"workspace", {{"id", id}}}};
        }
        return run("api_request", {{"method", "GET"}, {"path", "/api/v1/snapshot?from=2026-12-01&to=2026-12-08"}});
    }
};

TEST_F(WorkspaceCommands, SnapshotsSetTheActiveWorkspace) {
    {
        auto& t = tracking().tracker;
        t.repositories = {repository("ra", "A"), repository("rb", "B")};
        t.sessions = {session("s1", "ra")};
    }
    ASSERT_TRUE(load_snapshot("A"));
    EXPECT_EQ(tracking().active_workspace, "A");
    // Added as active while "A" is the workspace, so the switch to "B" has an open session to
    // complete: s2, at index 1.
    tracking().tracker.sessions.push_back(session("s2", "rb"));
    ASSERT_TRUE(load_snapshot("B"));
    EXPECT_EQ(tracking().active_workspace, "B");
    EXPECT_EQ(tracking().tracker.sessions[1].state, "completed");
    EXPECT_EQ(tracking().tracker.sessions[1].evidence.back().detail, "Workspace changed");
    tracking().tracker.sessions.push_back(session("s3", "rb"));
    ASSERT_TRUE(load_snapshot("B"));
    EXPECT_EQ(tracking().tracker.sessions[2].state, "active");  // the same workspace changes nothing
    EXPECT_FALSE(std::filesystem::exists(store));                 // and nothing is saved

    {
        std::lock_guard lock(mutex);
        // A number where a text id is expected. The load is refused and "B" stays active.
        snapshot = {{"workspace", {{"id", 7}}}};
    }
    EXPECT_EQ(run("api_request", {{"method", "GET"}, {"path", "/api/v1/snapshot?x=1"}}).error(),
              "Workspace response has no identity");
    EXPECT_EQ(tracking().active_workspace, "B");

    {
        std::lock_guard lock(mutex);
        // Neither request below may switch the workspace: the GET returns "C" but has no query,
        // and the POST has a query but the wrong method. Both still succeed as plain requests.
        snapshot = {{"workspace", {{"id", "C"}}}};
    }
    EXPECT_TRUE(run("api_request", {{"method", "GET"}, {"path", "/api/v1/snapshot"}}));
    EXPECT_TRUE(run("api_request", {{"method", "POST"}, {"path", "/api/v1/snapshot?x=1"}, {"body", Json::object()}}));
    EXPECT_EQ(tracking().active_workspace, "B");
    // The server's error body comes back unchanged as the command's error.
    EXPECT_EQ(run("api_request", {{"method", "GET"}, {"path", "/api/v1/broken"}}).error(),
              R"({"error":{"code":"DOWN","message":"Down"}})");
    EXPECT_EQ(run("api_request", {{"method", "GET"}, {"path", "/api/../x"}}).error(), "Invalid API path.");
}

TEST_F(WorkspaceCommands, AQuickCallAnswersWhileManyRequestsAndAPickerWait) {
    using namespace std::chrono_literals;
    activate("A");
    std::promise<void> picker_opened;
    // Runs while the fake picker is open and holds it there until release(), so the discover
    // command stays busy like the stalled requests.
    dialogs.while_open = [&] {
        picker_opened.set_value();
        stalled_released.wait();
    };
    std::vector<std::future<Answer>> waiting;
    waiting.push_back(call_async(*dispatcher, "tracking_discover", {{"workspaceId", "A"}, {"workspace", true}}));
    // Forty is below the server's 64 threads, so a shortfall in the count points to the client's
    // side and not to the server.
    for (int i = 0; i < 40; ++i) {
        waiting.push_back(call_async(*dispatcher, "api_request", {{"method", "GET"}, {"path", "/api/v1/stall"}}));
    }
    ASSERT_EQ(picker_opened.get_future().wait_for(60s), std::future_status::ready);
    {
        std::unique_lock lock(mutex);
        // The condition is checked under the lock before sleeping, so arrivals counted before this
        // line are not missed.
        ASSERT_TRUE(stalled_changed.wait_for(lock, 60s, [&] { return stalled == 40; }))
            << stalled << " requests reached the server: the others queued";
    }

    auto quick = call_async(*dispatcher, "tracking_state", {{"workspaceId", "A"}});
    ASSERT_EQ(quick.wait_for(60s), std::future_status::ready) << "the quick call queued behind waiting ones";
    EXPECT_TRUE(quick.get());
    // Without this the quick answer would prove little, as it might have come after the others had
    // finished.
    for (auto& pending : waiting) EXPECT_EQ(pending.wait_for(0s), std::future_status::timeout);  // all still waiting

    release();
    // The picker was the first call made and no folder was chosen, so it ends as cancelled, while
    // the others get the empty object from the route.
    EXPECT_EQ(waiting.front().get().error(), "Selection cancelled");
    for (auto pending = waiting.begin() + 1; pending != waiting.end(); ++pending) EXPECT_EQ(pending->get(), Json::object());
}

TEST_F(WorkspaceCommands, SignInStoresTheTokenAndSignOutCompletesSessionsFirst) {
    // The leading space alone makes the token unacceptable; it is not trimmed off.
    EXPECT_EQ(run("connect_device", {{"token", " ks_good"}}).error(),
              "Paste a desktop connection token from your signed-in workspace.");
    EXPECT_EQ(run("connect_device", {{"token", "ks_bad"}}).error(), "This device token is invalid, expired, or revoked.");
    EXPECT_EQ(*run("connect_device", {{"token", "ks_good"}}), nullptr);
    EXPECT_EQ(stored_token(), "ks_good");
    EXPECT_EQ(*run("demo_login"), nullptr);
    // The demo token has replaced "ks_good" under the same key.
    EXPECT_EQ(stored_token(), "ks_demo");

    {
        auto& t = tracking();
        t.tracker.repositories = {repository("ra", "A")};
        t.tracker.sessions = {session("s1", "ra")};
        t.active_workspace = "A";
    }
    EXPECT_EQ(*run("sign_out"), nullptr);
    EXPECT_FALSE(tracking().active_workspace);
    EXPECT_FALSE(stored_token());
    // Read back from the file, not from memory, to show that the completed session was saved.
    auto stored = tracking::tracker_from_json(read_all(store));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sessions[0].evidence.back().detail, "Signed out");
    EXPECT_EQ(seen.back(), "POST /api/sign-out");
}

TEST_F(WorkspaceCommands, ExportAsksWhereOnlyAfterTheTextArrived) {
    // Kinds are matched by exact case, and a wrong one is refused before a request goes out, so
    // `seen` stays empty.
    EXPECT_EQ(run("export_csv", {{"kind", "Time"}}).error(), "Unsupported export");
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(run("export_csv", {{"kind", "lines"}}).error(),
              R"({"error":{"code":"NOT_FOUND","message":"No such export"}})");
    EXPECT_TRUE(dialogs.titles.empty());

    // No save file is set yet, which the fake dialog treats as cancelling. That is an answer of
    // false, not an error.
    EXPECT_EQ(*run("export_csv", {{"kind", "time"}}), false);  // cancelled
    EXPECT_EQ(dialogs.suggested_name, "kestrum-time.csv");
    EXPECT_EQ(dialogs.filter_name, "CSV");
    EXPECT_EQ(dialogs.extension, "csv");

    dialogs.save_file = temp / "out.csv";
    EXPECT_EQ(*run("export_csv", {{"kind", "time"}}), true);
    EXPECT_EQ(read_all(temp / "out.csv"), "date,minutes\n2026-12-01,90\n");

    kes::testing::write_file(temp / "blocker", "x");
    // The parent of this path is an ordinary file, so the write fails for any user, even one whom
    // folder permissions would not stop.
    dialogs.save_file = temp / "blocker" / "out.csv";
    EXPECT_EQ(run("export_csv", {{"kind", "time"}}).error(), "The export could not be saved");
}

TEST_F(WorkspaceCommands, PdfExportSavesTheInvoicesBytesUnderTheServersName) {
    const std::string owned = "/api/v1/invoices/0d6f1c2a-3b4c-4d5e-8f70-1a2b3c4d5e6f/pdf";
    // Another route, an id of the wrong form and a foreign address: each is refused before the
    // server is asked.
    for (const char* path : {"/api/v1/exports/time", "/api/v1/invoices/x/pdf", "https://elsewhere.example/a.pdf"}) {
        EXPECT_EQ(run("export_pdf", {{"path", path}}).error(), "Unsupported download") << path;
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(run("export_pdf", {{"path", "/api/v1/invoices/1d6f1c2a-3b4c-4d5e-8f70-1a2b3c4d5e6f/pdf"}}).error(),
              R"({"error":{"code":"NOT_FOUND","message":"This invoice was not found."}})");
    // This id gets the HTML page. Its status is a success, so the refusal has to come from what
    // was returned.
    EXPECT_EQ(run("export_pdf", {{"path", "/api/v1/invoices/2d6f1c2a-3b4c-4d5e-8f70-1a2b3c4d5e6f/pdf"}}).error(),
              "The server returned an invalid response.");
    EXPECT_TRUE(dialogs.titles.empty());

    EXPECT_EQ(*run("export_pdf", {{"path", owned}}), false);  // cancelled
    // The name comes from the Content-Disposition header, unlike the CSV name, which is built from
    // the kind.
    EXPECT_EQ(dialogs.suggested_name, "kestrum-invoice-INV-0007.pdf");
    EXPECT_EQ(dialogs.filter_name, "PDF");
    EXPECT_EQ(dialogs.extension, "pdf");

    dialogs.save_file = temp / "invoice.pdf";
    EXPECT_EQ(*run("export_pdf", {{"path", owned}}), true);
    // The bytes include a zero and two that are not valid UTF-8, so cutting at the zero or
    // converting as text would show here.
    EXPECT_EQ(read_all(temp / "invoice.pdf"), kPdfBytes);
}

}  // namespace
}  // namespace kes::desktop
