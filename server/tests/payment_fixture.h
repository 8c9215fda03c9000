#pragma once
// A demo workspace with an invoice draft for its client, and short ways to
// approve it, run the issuance worker to the end of its queue and open the
// client's link.

#include <chrono>
#include <thread>

#include "billing_fixture.h"
#include "providers/payment_provider.h"
#include "services/issuance.h"

namespace kes::server::testing {

inline Seconds wall_now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Payments : Billing {
    explicit Payments(TestServer& s) : Billing(s) {}

    // A draft of one reviewed hour at 100.00 an hour; returns its id.
    std::string draft_invoice(const char* start = "2026-03-02T09:00:00Z") {
        const auto entry = work(hourly, start, 3'600);
        auto r = draft({{"clientId", client}, {"timeEntryIds", {entry}}});
        EXPECT_EQ(r.status, 201) << r.text;
        return r.body.value("id", "");
    }
    struct NotedDraft {
        std::string entry;
        std::string invoice;
    };
    // A draft of one reviewed hour on 2026-03-02 whose entry keeps a private note.
    NotedDraft noted_draft(const std::string& note) {
        const auto entry = post("/api/v1/entries", {{"projectId", hourly},
                                                    {"description", "Ledger import"},
                                                    {"privateNote", note},
                                                    {"startedAt", "2026-03-02T09:00:00Z"},
                                                    {"endedAt", "2026-03-02T10:00:00Z"}});
        EXPECT_EQ(patch("/api/v1/entries/" + entry, {{"version", 1}, {"reviewed", true}}).status, 200);
        auto r = draft({{"clientId", client}, {"timeEntryIds", {entry}}});
        EXPECT_EQ(r.status, 201) << r.text;
        return {entry, r.body.value("id", "")};
    }
    Response approve(const std::string& id, const char* action = "send", const std::string& key = "") {
        const auto detail = invoice(id)["invoice"];
        return server.post("/api/v1/invoices/" + id + "/approve",
                           {{"revision", detail["revision"]}, {"action", action}, {"confirmedTotal", detail["total"]}},
                           bearer(token, key));
    }
    // Runs queued operations here until none is queued or being worked on,
    // whichever worker (this one or the server's own) carries them out.
    void drain(const providers::ProviderFactory& providers = providers::standard_providers({})) {
        auto db = server.app().pool().acquire();
        for (int i = 0; i < 500; ++i) {
            while (issuance::run_next(*db, providers, wall_now(), server.app_url(), [](const auto&...) {})) {
            }
            auto cur = db->query("SELECT COUNT(*) FROM payment_operations WHERE state IN ('queued', 'processing')");
            if (cur.next() && cur.get<std::int64_t>(0) == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "the operations never settled";
    }
    std::string issued_invoice() {
        const auto id = draft_invoice();
        EXPECT_EQ(approve(id).status, 200);
        drain();
        return id;
    }
    // The client's link token.
    std::string link(const std::string& id) {
        auto r = server.post("/api/v1/invoices/" + id + "/access", Json::object(), bearer(token));
        EXPECT_EQ(r.status, 200) << r.text;
        const std::string url = r.body.value("url", "");
        const auto at = url.find("/pay/");
        return at == std::string::npos ? std::string() : url.substr(at + 5);
    }
    std::int64_t count(const std::string& sql, const std::string& arg) {
        auto db = server.app().pool().acquire();
        auto cur = db->query(sql, arg);
        return cur.next() ? cur.get<std::int64_t>(0) : -1;
    }
};

// A portal call as an anonymous client: no credential, no Origin.
inline Call client_call(std::string key = "") {
    Call c;
    c.key = std::move(key);
    c.origin = "";
    return c;
}

}  // namespace kes::server::testing
