/*
 * Sets up billing tests that talk to the server over its API. The constructor signs in, then
 * creates the client and its hourly project, and the other helpers reuse that token and client.
 * Helpers that create things check for success themselves and return the new id, while patch and
 * draft hand back the whole reply so that a test can expect a refusal. Reading helpers fetch
 * afresh on each call, so they show the state after the latest change.
 */
#pragma once
// A client of its own in a fresh demo workspace with an hourly project, and
// short ways to record reviewed work and read the billing replies.

#include <gtest/gtest.h>

#include <string>

#include "test_server.h"
#include "util/crypto.h"

namespace kes::server::testing {

// Returns a copy, so it can search a list taken from a temporary reply. Without a match the result
// is JSON null, which callers test with is_null().
inline Json find_by_id(const Json& list, const std::string& id) {
    for (const auto& item : list) {
        if (item["id"] == id) return item;
    }
    return nullptr;
}

// A client of its own in a fresh demo workspace, with reviewed hourly work.
struct Billing {
    // Held by reference, so the server must outlive the fixture.
    TestServer& server;
    std::string token;
    std::string client;
    std::string hourly;

    // The order matters: posting needs the token, and the project needs the client's id.
    explicit Billing(TestServer& s) : server(s), token(s.demo_token()) {
        client = post("/api/v1/clients", {{"name", "Ledger & Co"}, {"email", "ap@ledger.example"}, {"paymentTerms", 30}});
        hourly = project("hourly", 10'000, 0);
    }

    // A status other than 201 is recorded as a failure but does not stop the test, which then goes
    // on with an empty id.
    std::string post(const std::string& path, const Json& body) {
        auto r = server.post(path, body, bearer(token));
        EXPECT_EQ(r.status, 201) << path << " " << r.text;
        return r.body.value("id", "");
    }
    Response patch(const std::string& path, const Json& body) {
        return server.request("PATCH", path, body, bearer(token));
    }
    std::string project(const char* model, std::int64_t rate, std::int64_t fee) {
        return post("/api/v1/projects",
                    {{"clientId", client}, {"name", std::string(model) + " work"}, {"model", model}, {"rate", rate}, {"fee", fee}});
    }
    // Work of `seconds` starting at `start`, reviewed unless the description is blank and `review` is false.
    std::string work(const std::string& project_id, const char* start, std::int64_t seconds,
                     const std::string& description = "Built the ledger import", bool review = true) {
        // Dereferenced without a check, so `start` must be a valid timestamp with "Z" or an
        // offset.
        const auto begin = *parse_timestamp(start);
        // Overlaps are acknowledged up front, so tests may record work for the same hours without
        // being refused.
        const auto id = post("/api/v1/entries", {{"projectId", project_id},
                                                 {"description", description},
                                                 {"startedAt", format_timestamp(begin)},
                                                 {"endedAt", format_timestamp(begin + seconds)},
                                                 {"acknowledgeOverlap", true}});
        if (review) {
            // A new entry has version 1 and this change raises it, so a test that patches reviewed
            // work next must send version 2.
            EXPECT_EQ(patch("/api/v1/entries/" + id, {{"version", 1}, {"reviewed", true}}).status, 200);
        }
        return id;
    }
    Response draft(const Json& body) { return server.post("/api/v1/invoices", body, bearer(token)); }
    Json invoice(const std::string& id) {
        auto r = server.get("/api/v1/invoices/" + id, bearer(token));
        EXPECT_EQ(r.status, 200) << r.text;
        return r.body;
    }
    // The range is fixed to March 2026, which is why the tests date their work in that month.
    Json snapshot() { return server.get("/api/v1/snapshot?from=2026-03-01&to=2026-04-01", bearer(token)).body; }
    Json sources() { return server.get("/api/v1/billing/sources", bearer(token)).body; }
    bool eligible(const std::string& id) { return !find_by_id(sources(), id).is_null(); }
    // Finds the workspace through the client's row, for tests that call the services directly.
    // Empty when the client was not created.
    std::string workspace() {
        auto db = server.app().pool().acquire();
        auto cur = db->query("SELECT workspace_id FROM clients WHERE id = ?", client);
        return cur.next() ? cur.get<std::string>(0) : std::string();
    }
};

}  // namespace kes::server::testing
