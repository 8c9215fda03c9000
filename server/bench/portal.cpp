// Client portal figures: latency of reading one invoice through its private
// link, 1,000 requests over 16 connections, against the real server in-process
// on a loopback port with a temporary database. The invoice is made the way a
// user makes it: reviewed work, a draft, approval, the worker's issue, a link.

#include <httplib.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/app.h"
#include "http/http_server.h"
#include "latency.h"
#include "util/crypto.h"

using namespace kes::server;

namespace {

constexpr int kConnections = 16;
constexpr int kRequests = 1000;
constexpr int kWarmUpPerConnection = 4;
constexpr int kEntries = 40;  // lines of a realistic invoice, grouped by date


// Sends a change and returns its reply body; empty on failure.
Json send(httplib::Client& client, const httplib::Headers& auth, const std::string& method, const std::string& path,
          const Json& body) {
    auto headers = auth;
    headers.emplace("Idempotency-Key", new_uuid());
    auto r = method == "PATCH" ? client.Patch(path, headers, body.dump(), "application/json")
                               : client.Post(path, headers, body.dump(), "application/json");
    if (!r || r->status >= 300) {
        std::fprintf(stderr, "%s %s failed: %s\n", method.c_str(), path.c_str(), r ? r->body.c_str() : "no reply");
        return {};
    }
    return Json::parse(r->body, nullptr, false);
}

// The token of a client link to an issued invoice of a fresh demo workspace.
std::string make_link(int port) {
    httplib::Client client("127.0.0.1", port);
    auto signed_in = client.Post("/api/demo/sign-in", "{}", "application/json");
    const httplib::Headers auth = {{"Authorization", "Bearer " + Json::parse(signed_in->body)["token"].get<std::string>()}};
    const std::string client_id =
        send(client, auth, "POST", "/api/v1/clients", {{"name", "Bench Client"}, {"email", "ap@bench.example"}})["id"];
    const std::string project = send(client, auth, "POST", "/api/v1/projects",
                                     {{"clientId", client_id}, {"name", "Bench"}, {"model", "hourly"}, {"rate", 12000}})["id"];
    std::vector<std::string> entries;
    for (int i = 0; i < kEntries; ++i) {
        const Seconds start = 1767225600 + static_cast<Seconds>(i) * 86400;
        const std::string id = send(client, auth, "POST", "/api/v1/entries",
                                    {{"projectId", project},
                                     {"description", "Work item " + std::to_string(i)},
                                     {"startedAt", format_timestamp(start)},
                                     {"endedAt", format_timestamp(start + 5400)},
                                     {"acknowledgeOverlap", true}})["id"];
        send(client, auth, "PATCH", "/api/v1/entries/" + id, {{"version", 1}, {"reviewed", true}});
        entries.push_back(id);
    }
    const std::string invoice = send(client, auth, "POST", "/api/v1/invoices",
                                     {{"clientId", client_id}, {"timeEntryIds", entries}, {"groupBy", "date"}})["id"];
    auto detail = Json::parse(client.Get("/api/v1/invoices/" + invoice, auth)->body);
    send(client, auth, "POST", "/api/v1/invoices/" + invoice + "/approve",
         {{"revision", detail["invoice"]["revision"]}, {"action", "send"}, {"confirmedTotal", detail["invoice"]["total"]}});
    // The server's own worker issues it within a second or two.
    for (int i = 0; i < 200; ++i) {
        detail = Json::parse(client.Get("/api/v1/invoices/" + invoice, auth)->body);
        if (detail["invoice"]["issuance_state"] == "issued") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    const auto link = send(client, auth, "POST", "/api/v1/invoices/" + invoice + "/access", Json::object());
    const std::string url = link.value("url", "");
    return url.substr(url.find("/pay/") + 5);
}

}  // namespace

int main() {
    const auto dir = std::filesystem::temp_directory_path() / ("kestrum-bench-" + new_uuid());
    Options options;
    options.port = 0;
    options.data_dir = dir;
    options.ui_dir = dir / "no-ui";
    options.demo = true;
    options.quiet = true;
    int rc = 0;
    {
        App app(options);
        HttpServer server(app);
        const int port = *server.bind();
        std::thread serving([&] { server.run(); });
        const std::string path = "/api/portal/" + make_link(port);

        std::atomic<int> failures{0};
        const auto all = bench::measure_latencies(
            port, {kConnections, kRequests, kWarmUpPerConnection},
            [&](httplib::Client& client, std::string&) {
                auto r = client.Get(path);
                return r && r->status == 200 && !r->body.empty();
            },
            failures);
        std::printf("bench portal-p50-ms: %.2f ms\n", bench::percentile(all, 0.50));
        std::printf("bench portal-p99-ms: %.2f ms\n", bench::percentile(all, 0.99));
        if (failures.load() > 0) {
            std::fprintf(stderr, "%d requests failed\n", failures.load());
            rc = 1;
        }
        server.stop();
        serving.join();
    }
    std::filesystem::remove_all(dir);
    return rc;
}
