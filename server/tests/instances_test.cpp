// Two real server processes on one database, as behind a load balancer:
// what one instance signs in, writes or claims, the other sees at once and
// never does a second time.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "fake_stripe.h"
#include "keyed_entries.h"
#include "server_process.h"
#include "temp_dir.h"
#include "test_server.h"
#include "util/crypto.h"
#include "util/time.h"

namespace kes::server::testing {
namespace {

// Both instances serve one app address, as a load balancer's pages would call them.
constexpr const char* kAppUrl = "http://localhost:1420";

class Instance {
public:
    Instance(const std::filesystem::path& log, std::vector<std::string> options) : process_(log, std::move(options)) {}

    bool start() { return process_.start(); }
    void kill() { process_.kill(); }
    [[nodiscard]] int port() const { return process_.port(); }
    [[nodiscard]] std::string log() const { return process_.log(); }

    Response request(const std::string& method, const std::string& path, const Json& body = nullptr,
                     const Call& call = {}) {
        return send_request(process_.port(), kAppUrl, method, path, body, call);
    }
    Response get(const std::string& path, const Call& call = {}) { return request("GET", path, nullptr, call); }
    Response post(const std::string& path, const Json& body, const Call& call = {}) {
        return request("POST", path, body, call);
    }

private:
    ServerProcess process_;
};

// Runs each job on a thread of its own, all released at once.
void at_once(const std::vector<std::function<void()>>& jobs) {
    std::barrier start(static_cast<std::ptrdiff_t>(jobs.size()));
    std::vector<std::thread> threads;
    for (const auto& job : jobs) {
        threads.emplace_back([&start, &job] {
            start.arrive_and_wait();
            job();
        });
    }
    for (auto& t : threads) t.join();
}

// Asks again until `done` holds; the work it waits for runs on a server's own clock.
bool eventually(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// Occurrences of `needle` in `text`.
int count_of(const std::string& text, const std::string& needle) {
    int n = 0;
    for (auto at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

class TwoInstances : public ::testing::Test {
protected:
    TwoInstances() {
        std::ofstream(folder.path() / "payments.json")
            << Json{{"apiBase", stripe.base()},
                    {"secretKey", FakeStripe::kSecretKey},
                    {"webhookSecret", FakeStripe::kWebhookSecret}}
                   .dump();
    }

    void SetUp() override {
        // One after the other: the first applies the migrations.
        ASSERT_TRUE(a.start()) << a.log();
        ASSERT_TRUE(b.start()) << b.log();
    }

    [[nodiscard]] std::vector<std::string> options() const {
        auto options = database_options(database, folder.path() / "data");
        options.insert(options.end(), {"--ui", (folder.path() / "no-ui").string(),
                                       "--payment-settings", (folder.path() / "payments.json").string(),
                                       "--app-url", kAppUrl, "--demo"});
        return options;
    }

    // A demo workspace's device token, from `via`.
    static std::string demo_token(Instance& via) {
        const auto r = via.post("/api/demo/sign-in", Json::object());
        EXPECT_EQ(r.status, 200) << r.text;
        return r.body.value("token", "");
    }

    // The token of the last sign-in link `via` mailed to its outbox.
    static std::string mailed_link_token(const Instance& via) {
        static const std::regex link("magic-link/verify\\?token=([A-Za-z0-9_-]+)");
        const auto log = via.log();
        std::string token;
        for (auto it = std::sregex_iterator(log.begin(), log.end(), link); it != std::sregex_iterator(); ++it) {
            token = (*it)[1];
        }
        return token;
    }

    // A browser session of a new owner: the link is asked for on `asks` and opened on `opens`.
    static std::string sign_in_by_link(Instance& asks, Instance& opens, const std::string& email) {
        EXPECT_EQ(asks.post("/api/auth/sign-in/magic-link", {{"email", email}}).status, 200);
        const auto token = mailed_link_token(asks);
        EXPECT_FALSE(token.empty()) << asks.log();
        const auto opened = opens.get("/api/auth/magic-link/verify?token=" + token);
        EXPECT_EQ(opened.status, 303) << opened.text;
        return session_cookie_of(opened);
    }

    kes::testing::TempDir folder;
    TestDatabase database;
    FakeStripe stripe;
    Instance a{folder.path() / "a.log", options()};
    Instance b{folder.path() / "b.log", options()};
};

TEST_F(TwoInstances, SignInsSessionsAndDeviceTokensMadeOnOneWorkOnTheOther) {
    // A sign-in link asked for on A opens on B, and only once on either.
    const auto cookie = sign_in_by_link(a, b, "owner@studio.example");
    ASSERT_FALSE(cookie.empty());
    const auto link = mailed_link_token(a);
    EXPECT_NE(a.get("/api/auth/magic-link/verify?token=" + link).status, 303);

    // The session made on B onboards on A and makes a device token there that B accepts.
    ASSERT_EQ(a.post("/api/onboard", {{"name", "Studio"}, {"businessEmail", "owner@studio.example"},
                                      {"timezone", "UTC"}, {"defaultRate", 10'000}},
                     browser(cookie))
                  .status,
              201);
    const auto device = a.post("/api/v1/devices", {{"name", "Laptop"}, {"kind", "desktop"}}, browser(cookie));
    ASSERT_EQ(device.status, 201) << device.text;
    const std::string device_token = device.body["token"];
    EXPECT_EQ(b.get("/api/session", bearer(device_token)).status, 200);

    // A demo sign-in on B is the same workspace on A.
    const auto demo = demo_token(b);
    const auto on_b = b.get(snapshot_path(), bearer(demo));
    const auto on_a = a.get(snapshot_path(), bearer(demo));
    ASSERT_EQ(on_a.status, 200) << on_a.text;
    EXPECT_EQ(on_a.body["workspace"]["id"], on_b.body["workspace"]["id"]);

    // Revoked on one instance, refused on the other at once.
    ASSERT_EQ(b.request("DELETE", "/api/v1/devices/" + device.body["id"].get<std::string>(), nullptr, browser(cookie))
                  .status,
              200);
    EXPECT_EQ(a.get("/api/session", bearer(device_token)).status, 401);
    ASSERT_EQ(a.post("/api/sign-out", Json::object(), browser(cookie)).status, 200);
    EXPECT_EQ(b.get(snapshot_path(), browser(cookie)).status, 401);
}

TEST_F(TwoInstances, TheSnapshotReadOnOneInstanceShowsAChangeJustMadeOnTheOther) {
    const auto token = demo_token(a);
    struct Case {
        Instance& reader;
        Instance& writer;
        const char* client;
    };
    for (const auto& c : {Case{b, a, "Written on A"}, Case{a, b, "Written on B"}}) {
        // Read twice so the reader has the snapshot cached.
        for (int i = 0; i < 2; ++i) ASSERT_EQ(c.reader.get(snapshot_path(), bearer(token)).status, 200);
        ASSERT_EQ(c.writer.post("/api/v1/clients", {{"name", c.client}, {"email", "ap@client.example"}}, bearer(token)).status, 201);
        const auto after = c.reader.get(snapshot_path(), bearer(token));
        std::set<std::string> names;
        for (const auto& client : after.body["clients"]) names.insert(client["name"].get<std::string>());
        EXPECT_TRUE(names.contains(c.client)) << after.text;
    }
}

TEST_F(TwoInstances, AKeyIsRepliedOnEitherInstanceAndConcurrentDuplicatesMakeOneRecord) {
    const auto token = demo_token(a);
    const Json body = {{"name", "Replayed Ltd"}, {"email", "ap@replayed.example"}};
    const auto first = a.post("/api/v1/clients", body, bearer(token, "client-replayed"));
    ASSERT_EQ(first.status, 201) << first.text;
    const auto again = b.post("/api/v1/clients", body, bearer(token, "client-replayed"));
    EXPECT_EQ(again.status, 201);
    EXPECT_EQ(again.body, first.body);
    const auto replayed = again.headers.find("Idempotent-Replayed");
    EXPECT_TRUE(replayed != again.headers.end() && replayed->second == "true");
    EXPECT_EQ(b.post("/api/v1/clients", {{"name", "Another"}, {"email", "ap@another.example"}}, bearer(token, "client-replayed")).code(),
              "IDEMPOTENCY_KEY_REUSED");

    // The same change sent to both at once, again and again: one client each time.
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        const auto key = "client-twice-" + std::to_string(round);
        const Json twice = {{"name", key}, {"email", "ap@twice.example"}};
        Response on_a;
        Response on_b;
        at_once({[&] { on_a = a.post("/api/v1/clients", twice, bearer(token, key)); },
                 [&] { on_b = b.post("/api/v1/clients", twice, bearer(token, key)); }});
        // The loser either waited and replays or was told the change is still running.
        for (const auto* r : {&on_a, &on_b}) {
            EXPECT_TRUE(r->status == 201 || r->code() == "IDEMPOTENCY_IN_FLIGHT") << key << " " << r->text;
        }
        EXPECT_TRUE(on_a.status == 201 || on_b.status == 201) << key;
        const auto settled = a.post("/api/v1/clients", twice, bearer(token, key));
        ASSERT_EQ(settled.status, 201) << settled.text;
        for (const auto* r : {&on_a, &on_b}) {
            if (r->status == 201) {
                EXPECT_EQ(r->body["id"], settled.body["id"]) << key;
            }
        }
    }
    std::map<std::string, int> clients;
    const auto snapshot = b.get(snapshot_path(), bearer(token));
    for (const auto& c : snapshot.body["clients"]) ++clients[c["name"].get<std::string>()];
    EXPECT_EQ(clients["Replayed Ltd"], 1);
    for (int round = 0; round < kRounds; ++round) EXPECT_EQ(clients["client-twice-" + std::to_string(round)], 1) << round;
}

int timeline_count(const Json& detail, const char* action) {
    int n = 0;
    for (const auto& e : detail["timeline"]) n += e["action"] == action ? 1 : 0;
    return n;
}

// A sandbox workspace (the test-mode provider) signed in through both
// instances, with a client and hourly work to invoice.
struct Studio {
    std::string cookie;
    std::string client;
    std::string hourly;

    Response call(Instance& via, const std::string& method, const std::string& path, const Json& body = nullptr,
                  const std::string& key = "") const {
        auto c = browser(cookie);
        c.key = key;
        return via.request(method, path, body, c);
    }
    std::string created(Instance& via, const std::string& path, const Json& body) const {
        const auto r = call(via, "POST", path, body);
        EXPECT_EQ(r.status, 201) << path << " " << r.text;
        return r.body.value("id", "");
    }
    // A draft of one reviewed hour on day `day` of March 2026.
    std::string draft(Instance& via, int day) const {
        const auto start = *parse_timestamp("2026-03-01T09:00:00Z") + (day - 1) * 86'400;
        const auto entry = created(via, "/api/v1/entries",
                                   {{"projectId", hourly},
                                    {"description", "Ledger import"},
                                    {"startedAt", format_timestamp(start)},
                                    {"endedAt", format_timestamp(start + 3'600)}});
        EXPECT_EQ(call(via, "PATCH", "/api/v1/entries/" + entry, {{"version", 1}, {"reviewed", true}}).status, 200);
        return created(via, "/api/v1/invoices", {{"clientId", client}, {"timeEntryIds", {entry}}});
    }
    Json detail(Instance& via, const std::string& id) const { return call(via, "GET", "/api/v1/invoices/" + id).body; }
    Response approve(Instance& via, const std::string& id, const Json& invoice) const {
        return call(via, "POST", "/api/v1/invoices/" + id + "/approve",
                    {{"revision", invoice["revision"]}, {"action", "send"}, {"confirmedTotal", invoice["total"]}},
                    "approve-" + new_uuid());
    }
    // Waits for the workers to issue each invoice and hand its e-mail to the
    // outbox; false when one never was.
    bool issued(Instance& via, const std::vector<std::string>& ids) const {
        return eventually([&] {
            return std::all_of(ids.begin(), ids.end(), [&](const std::string& id) {
                const auto d = detail(via, id);
                return d["invoice"]["issuance_state"] == "issued" && timeline_count(d, "email.outbox") == 1;
            });
        });
    }
};

class TwoInstancesBilling : public TwoInstances {
protected:
    void SetUp() override {
        TwoInstances::SetUp();
        if (HasFatalFailure()) return;
        studio.cookie = sign_in_by_link(a, b, "owner@studio.example");
        ASSERT_EQ(studio.call(b, "POST", "/api/onboard",
                              {{"name", "Sandbox Studio"}, {"businessEmail", "owner@studio.example"},
                               {"timezone", "UTC"}, {"defaultRate", 10'000}})
                      .status,
                  201);
        studio.client = studio.created(a, "/api/v1/clients", {{"name", "Ledger & Co"}, {"email", "ap@ledger.example"}});
        studio.hourly = studio.created(
            b, "/api/v1/projects", {{"clientId", studio.client}, {"name", "Work"}, {"model", "hourly"}, {"rate", 10'000}});
    }
    Studio studio;
};

TEST_F(TwoInstancesBilling, ADraftApprovedOnBothAtOnceIsIssuedOnceAndNumbersStayGapFree) {
    const auto first = studio.draft(a, 2);
    const auto reviewed = studio.detail(a, first)["invoice"];
    Response on_a;
    Response on_b;
    at_once({[&] { on_a = studio.approve(a, first, reviewed); }, [&] { on_b = studio.approve(b, first, reviewed); }});
    EXPECT_EQ((on_a.status == 200) + (on_b.status == 200), 1) << on_a.text << "\n" << on_b.text;
    EXPECT_EQ((on_a.status == 409) + (on_b.status == 409), 1) << on_a.text << "\n" << on_b.text;
    ASSERT_TRUE(studio.issued(b, {first}));
    const auto detail = studio.detail(b, first);
    EXPECT_EQ(timeline_count(detail, "approved.send"), 1) << detail.dump();
    EXPECT_EQ(timeline_count(detail, "invoice.issued"), 1) << detail.dump();
    EXPECT_TRUE(detail["operations"].empty()) << detail.dump();  // nothing else waits for a worker
    EXPECT_EQ(stripe.requests_to("/v1/invoices"), 1);

    // More drafts, approved through both instances at once.
    std::vector<std::string> ids = {first};
    for (int day = 3; day <= 6; ++day) ids.push_back(studio.draft(day % 2 == 0 ? a : b, day));
    std::vector<std::function<void()>> approvals;
    for (std::size_t i = 1; i < ids.size(); ++i) {
        approvals.emplace_back([&, i] {
            Instance& via = i % 2 == 0 ? a : b;
            EXPECT_EQ(studio.approve(via, ids[i], studio.detail(via, ids[i])["invoice"]).status, 200);
        });
    }
    at_once(approvals);
    ASSERT_TRUE(studio.issued(a, ids));
    std::set<std::string> numbers;
    for (const auto& id : ids) numbers.insert(studio.detail(a, id)["invoice"]["number"].get<std::string>());
    EXPECT_EQ(numbers, (std::set<std::string>{"INV-0001", "INV-0002", "INV-0003", "INV-0004", "INV-0005"}));
    EXPECT_EQ(stripe.requests_to("/v1/invoices"), 5);
}

TEST_F(TwoInstancesBilling, TheWorkersOfBothInstancesCarryOutEachQueuedOperationOnce) {
    std::vector<std::string> ids;
    for (int day = 2; day <= 7; ++day) ids.push_back(studio.draft(a, day));
    for (const auto& id : ids) ASSERT_EQ(studio.approve(a, id, studio.detail(a, id)["invoice"]).status, 200);
    ASSERT_TRUE(studio.issued(b, ids));

    // Each invoice was sent once, by whichever worker took it, and made once at the provider.
    const auto mail = a.log() + b.log();
    for (const auto& id : ids) {
        const auto number = studio.detail(b, id)["invoice"]["number"].get<std::string>();
        EXPECT_EQ(count_of(mail, "outbox mail to ap@ledger.example: Invoice " + number + " from"), 1) << number;
    }
    EXPECT_EQ(stripe.requests_to("/v1/invoices"), static_cast<int>(ids.size()));
}

TEST_F(TwoInstancesBilling, BothBillingClocksCatchUpMissedPeriodsWithoutRepeatingOne) {
    // Weekly since 2019: more periods are due than one look writes, so each
    // look leaves the rest for the next.
    const auto support = studio.created(
        a, "/api/v1/projects", {{"clientId", studio.client}, {"name", "Care"}, {"model", "support"}, {"fee", 5'000}});
    const auto agreement = studio.created(
        a, "/api/v1/agreements",
        {{"projectId", support}, {"fee", 5'000}, {"frequency", "weekly"}, {"anchor", "2019-01-07"}, {"timezone", "UTC"}});
    const auto periods = [&] {
        std::vector<std::string> starts;
        const auto snapshot = studio.call(a, "GET", snapshot_path());
        for (const auto& p : snapshot.body["periods"]) {
            if (p["agreement_id"] == agreement) starts.push_back(p["starts_on"]);
        }
        std::sort(starts.begin(), starts.end());
        return starts;
    };
    const auto made = periods().size();
    ASSERT_GT(made, 0u);

    // Both restart at once; each clock looks at start.
    a.kill();
    b.kill();
    bool a_up = false;
    bool b_up = false;
    at_once({[&] { a_up = a.start(); }, [&] { b_up = b.start(); }});
    ASSERT_TRUE(a_up && b_up) << a.log() << b.log();
    ASSERT_TRUE(eventually([&] { return periods().size() >= 3 * made; })) << periods().size() << a.log() << b.log();

    // One period a week from the anchor on: none twice, none skipped.
    const auto starts = periods();
    const auto anchor = *parse_date("2019-01-07");
    for (std::size_t i = 0; i < starts.size(); ++i) {
        ASSERT_EQ(starts[i], format_date(anchor + static_cast<std::int64_t>(i) * 7)) << i;
    }
}

TEST_F(TwoInstances, ASigkilledInstanceLosesNoAcknowledgedWriteAndTheOtherKeepsServing) {
    const auto token = demo_token(a);
    const auto project = a.get(snapshot_path(), bearer(token)).body["projects"][0]["id"].get<std::string>();

    constexpr int kWriters = 8;  // even ones to A, odd ones to B
    constexpr int kAcknowledgedBeforeKill = 40;
    constexpr int kWritesAfterKill = 10;  // by each of B's writers
    std::atomic<int> acknowledged = 0;
    std::atomic<bool> killed = false;
    std::mutex sent_mutex;
    std::vector<KeyedEntry> sent;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            Instance& via = w % 2 == 0 ? a : b;
            for (int n = 0, after_kill = 0; after_kill < kWritesAfterKill; ++n) {
                auto change = keyed_entry(project, "burst-" + std::to_string(w) + "-" + std::to_string(n),
                                          1'790'000'000 + w * 1'000'000 + n * 600);
                const bool before = !killed;
                send_entry(via.port(), token, change);
                {
                    const std::lock_guard lock(sent_mutex);
                    sent.push_back(change);
                }
                if (&via == &a && change.status == 0) return;  // A is gone
                EXPECT_EQ(change.status, 201) << change.key << " " << change.answer;
                if (change.status == 201) ++acknowledged;
                if (!before) ++after_kill;
            }
        });
    }
    ASSERT_TRUE(eventually([&] { return acknowledged >= kAcknowledgedBeforeKill; }));
    a.kill();
    killed = true;
    for (auto& t : writers) t.join();

    // What A acknowledged replays on B; what it never answered lands once when sent again.
    std::map<std::string, std::string> first_answer;
    for (auto& change : sent) {
        const auto acknowledged_answer = change.status == 201 ? change.answer : std::string();
        send_entry(b.port(), token, change);
        ASSERT_EQ(change.status, 201) << change.key << " " << change.answer;
        if (!acknowledged_answer.empty()) {
            EXPECT_EQ(Json::parse(change.answer), Json::parse(acknowledged_answer)) << change.key;
        }
    }
    auto entries = entries_per_key(b.get("/api/v1/exports/time", bearer(token)).text, "burst-");
    for (const auto& change : sent) EXPECT_EQ(entries[change.key], 1) << change.key;
    EXPECT_EQ(entries.size(), sent.size()) << "no entry without a change behind it";
}

}  // namespace
}  // namespace kes::server::testing
