// Workspace server figures: snapshot latency for a workspace of 10,000 entries,
// 100 clients, 300 projects, 500 invoices, 100 hour buckets with their ledgers
// and 50 support schedules (1,000 requests over 16 connections, with nothing
// changed between requests and with a commit before each), and the rate
// of entry creation with idempotency keys. Runs the real server in-process
// on a loopback port with a temporary SQLite database, or on the empty
// PostgreSQL database that KES_BENCH_DATABASE_URL names.

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/allocator.h"
#include "app/app.h"
#include "http/http_server.h"
#include "latency.h"
#include "services/agreements.h"
#include "services/project_totals.h"
#include "storage/bucket_store.h"
#include "storage/entry_store.h"
#include "storage/invoice_store.h"
#include "storage/work_store.h"
#include "util/crypto.h"

using namespace kes::server;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kClients = 100;
// Keep this a multiple of 4: models are given out by index modulo 4, and seed_billing finds
// prepaid and support projects by wrapping at this count.
constexpr int kProjects = 300;
constexpr int kEntries = 10000;
constexpr int kConnections = 16;
constexpr int kSnapshotRequests = 1000;
constexpr int kWarmUpPerConnection = 4;
constexpr int kCreates = 4000;
constexpr int kInvoices = 500;
constexpr int kBuckets = 100;
constexpr int kLedgerRows = 12;  // per bucket
constexpr int kAgreements = 50;

// Billing records beside the work: invoices in every state, funded buckets
// with a year of usage, and monthly schedules with a year of periods.
void seed_billing(db::Connection& db, const std::string& workspace, const std::vector<std::string>& clients,
                  const std::vector<std::string>& projects, Seconds now) {
    // Issued appears twice, so of 500 invoices 250 are issued, 125 local and 125 void.
    constexpr IssuanceState states[] = {IssuanceState::Local, IssuanceState::Issued, IssuanceState::Issued,
                                        IssuanceState::Void};
    for (int i = 0; i < kInvoices; ++i) {
        store::InvoiceRow invoice;
        invoice.id = new_uuid();
        invoice.client_id = clients[static_cast<std::size_t>(i % kClients)];
        invoice.issuance_state = states[i % 4];
        // Only issued invoices get a number and an issue time. Numbers come from the index and so
        // are unique, with gaps: 1 and 2 give INV-1001 and INV-1002, and the next is INV-1005.
        if (invoice.issuance_state == IssuanceState::Issued) {
            invoice.number = "INV-" + std::to_string(1000 + i);
            invoice.issued_at = now - static_cast<Seconds>(i) * 86400 / 2;
        }
        invoice.provider = Provider::Demo;
        invoice.group_by = "project";
        // Due dates step back a day per invoice, so the first is due in 14 days, number 14 right
        // now, and later ones are past due.
        invoice.due_at = now + 14 * 86400 - static_cast<Seconds>(i) * 86400;
        invoice.subtotal = 120000 + i;
        invoice.total = invoice.subtotal;
        invoice.business = {"Bench", "bench@example.com", ""};
        invoice.client = {"Client", "client@example.com", ""};
        invoice.created_at = now - static_cast<Seconds>(i) * 86400 / 2;
        // The two amounts must add up to the subtotal set above: 120000 for ten hours at a rate of
        // 12000, plus i for the milestone.
        const std::vector<store::InvoiceLineRow> lines = {
            {new_uuid(), "Project work", format_date(now / 86400 - 30), format_date(now / 86400), SourceKind::Time, 36000,
             120000},
            {new_uuid(), "Milestone", format_date(now / 86400), std::nullopt, SourceKind::Milestone, 0, i}};
        store::insert_invoice(db, workspace, invoice, lines, {});
    }
    for (int i = 0; i < kBuckets; ++i) {
        store::BucketRow bucket;
        // Multiples of 4 wrapped at 300 stay multiples of 4, so adding 2 lands on a prepaid
        // project. Bucket 74 gets project 298 and bucket 75 wraps to project 2, so 25 projects
        // hold two buckets.
        bucket.project_id = projects[static_cast<std::size_t>(i * 4 % kProjects + 2)];  // prepaid projects
        bucket.name = "Hours " + std::to_string(i);
        bucket.purchased_seconds = 40 * 3600;
        bucket.price = 600000;
        bucket.activated_at = now - 365 * 86400;
        // The ledger rows refer to this id, so the bucket has to be inserted first.
        bucket.id = store::insert_bucket(db, workspace, bucket, now);
        store::append_ledger_row(db, workspace, {"", bucket.id, billing::LedgerKind::Grant, bucket.purchased_seconds, "Purchase paid", {}, 0},
                                 now);
        // Starts at 1 because the grant is the first of the 12 rows. Eleven usages of 3000 s take
        // 33,000 of the 144,000 s bought, so no bucket runs out.
        for (int r = 1; r < kLedgerRows; ++r) {
            store::append_ledger_row(db, workspace, {"", bucket.id, billing::LedgerKind::Usage, -3000, "Prepaid work", new_uuid(), 0},
                                     now);
        }
    }
    // Same indexing as the buckets with an offset of 3; 50 schedules do not reach the wrap, so
    // each has a project of its own, from 3 to 199.
    for (int i = 0; i < kAgreements; ++i) {
        const auto project = projects[static_cast<std::size_t>(i * 4 % kProjects + 3)];  // support projects
        (void)agreements::create(db, workspace, {project, 150000, Frequency::Monthly, now / 86400 - 365, "UTC"}, now);
    }
}

// Needs the server already running: the sign-in and the workspace id come over HTTP, while the
// records go straight into the database through the pool. Returns the bearer token and fills in
// the workspace and the project ids, in index order, for the caller.
std::string seed(App& app, int port, std::string& workspace, std::vector<std::string>& projects) {
    httplib::Client client("127.0.0.1", port);
    auto signed_in = client.Post("/api/demo/sign-in", "{}", "application/json");
    const std::string token = Json::parse(signed_in->body)["token"];
    httplib::Headers auth = {{"Authorization", "Bearer " + token}};
    auto snap = client.Get("/api/v1/snapshot?from=2026-01-01&to=2026-01-08", auth);
    workspace = Json::parse(snap->body)["workspace"]["id"];
    auto db = app.pool().acquire();
    // One transaction covers all the records, those of seed_billing included, so nothing is
    // visible to the server until the commit at the end.
    db::Transaction tx(*db);
    const Seconds now = std::time(nullptr);
    std::vector<std::string> clients;
    for (int i = 0; i < kClients; ++i) {
        store::ClientRow c;
        c.name = "Client " + std::to_string(i);
        c.email = "c" + std::to_string(i) + "@example.com";
        c.color = "#9fab9a";
        clients.push_back(store::insert_client(*db, workspace, c, now));
    }
    // The order matters: seed_billing relies on index 2 being prepaid and 3 being support. As 100
    // clients is also a multiple of 4, a client's three projects share one model.
    constexpr BillingModel models[] = {BillingModel::Hourly, BillingModel::Fixed, BillingModel::Prepaid,
                                       BillingModel::Support};
    for (int i = 0; i < kProjects; ++i) {
        store::ProjectRow p;
        p.client_id = clients[static_cast<std::size_t>(i % kClients)];
        p.name = "Project " + std::to_string(i);
        p.model = models[i % 4];
        p.rate = 12000;
        p.color = "#b6ac86";
        projects.push_back(store::insert_project(*db, workspace, p, now));
    }
    // Ten thousand entries over the past year, about 27 a day.
    for (int i = 0; i < kEntries; ++i) {
        store::EntryRow e;
        e.project_id = projects[static_cast<std::size_t>(i % kProjects)];
        e.description = "Entry " + std::to_string(i);
        // Starts are 3150 s apart and each entry lasts 2700 s, so entries never overlap and the
        // last one ends 450 s before now.
        e.started_at = now - static_cast<Seconds>(kEntries - i) * 3150;
        e.ended_at = e.started_at + 2700;
        // One entry in five is not billable and, below, one in three is not reviewed; together the
        // mix repeats every 15 entries.
        e.billable = i % 5 != 0;
        e.rate = 12000;
        e.reviewed = i % 3 != 0;
        project_totals::insert_entry(*db, workspace, e, now);
    }
    seed_billing(*db, workspace, clients, projects, now);
    tx.commit();
    return token;
}


}  // namespace

int main() {
    keep_reply_memory();
    const auto dir = std::filesystem::temp_directory_path() / ("kestrum-bench-" + new_uuid());
    Options options;
    options.port = 0;
    options.data_dir = dir;
    options.ui_dir = dir / "no-ui";
    options.demo = true;
    options.quiet = true;
    if (const char* url = std::getenv("KES_BENCH_DATABASE_URL"); url != nullptr && *url != '\0') {
        options.database_url = url;
    }
    int rc = 0;
    {
        App app(options);
        HttpServer server(app);
        // Port 0 lets the system choose a free port. Binding before the serving thread starts
        // means the port is known before any client needs it.
        const int port = *server.bind();
        std::thread serving([&] { server.run(); });

        std::string workspace;
        std::vector<std::string> projects;
        const std::string token = seed(app, port, workspace, projects);
        const auto days = std::time(nullptr) / 86400;
        char path[96];
        // The two dates are seven days apart, from six days ago to tomorrow, so the range holds
        // today's entries. The path takes 46 characters, well within the buffer.
        std::snprintf(path, sizeof path, "/api/v1/snapshot?from=%s&to=%s", format_date(days - 6).c_str(),
                      format_date(days + 1).c_str());
        const httplib::Headers auth = {{"Authorization", "Bearer " + token}};

        // The counter hands out work in the creation phase only, as measure_latencies has its own.
        // Failures add up over all the phases.
        std::atomic<int> next{0}, failures{0};
        const bench::LatencyRun run{kConnections, kSnapshotRequests, kWarmUpPerConnection};
        // Each reply is received whole into the connection's buffer, sized once,
        // so the client's own allocations stay out of the figures.
        const bench::SendRequest get = [&](httplib::Client& client, std::string& body) {
            // Clearing a string keeps its capacity, so the reservation happens on a connection's
            // first request, during warm-up. A reply over 1 MiB still fits, as append grows the
            // buffer.
            if (body.capacity() < (1 << 20)) body.reserve(1 << 20);
            body.clear();
            auto r = client.Get(path, auth, [&](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
            // With a content receiver the reply goes to the buffer and not to r->body, so the
            // buffer is what gets checked.
            return r && r->status == 200 && !body.empty();
        };
        const auto snapshots = [&](const std::function<void()>& before_each) {
            return bench::measure_latencies(port, run, get, failures, before_each);
        };
        const auto unchanged = snapshots([] {});
        // With 1000 samples the median is sorted index 500 and p99 is index 989, which leaves ten
        // slower requests above it.
        std::printf("bench snapshot-p50-ms: %.2f ms\n", bench::percentile(unchanged, 0.50));
        std::printf("bench snapshot-p99-ms: %.2f ms\n", bench::percentile(unchanged, 0.99));
        // Each request right after a commit of its own, so the workspace is read
        // afresh rather than served as kept: the cost of the first snapshot after
        // any change.
        app.pool().acquire()->run_script("CREATE TABLE bench_commits (at INTEGER)");
        // Runs on the connection's own thread before its clock starts. The lease is a temporary,
        // given back at the end of the statement, so it is not held during the request. Other
        // connections' commits can still land while a request is being timed.
        const auto changed = snapshots([&] { app.pool().acquire()->exec("INSERT INTO bench_commits VALUES (1)"); });
        std::printf("bench snapshot-after-change-p50-ms: %.2f ms\n", bench::percentile(changed, 0.50));
        std::printf("bench snapshot-after-change-p99-ms: %.2f ms\n", bench::percentile(changed, 0.99));

        std::vector<std::thread> threads;
        std::atomic<int> created{0};
        next = 0;
        const auto start = Clock::now();
        for (int t = 0; t < kConnections; ++t) {
            threads.emplace_back([&] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                int i;
                // Each index goes to exactly one thread. Every thread draws one index past the end
                // before it stops, so the counter finishes at 4016 while only 4000 requests are
                // sent.
                while ((i = next.fetch_add(1)) < kCreates) {
                    // Entries start 600 s apart and last 300 s, so they do not overlap each other
                    // whatever order the threads send them in.
                    const Seconds at = 1500000000 + static_cast<Seconds>(i) * 600;
                    const Json body = {{"projectId", projects[static_cast<std::size_t>(i % kProjects)]},
                                       {"description", "Created"},
                                       {"startedAt", format_timestamp(at)},
                                       {"endedAt", format_timestamp(at + 300)}};
                    auto headers = auth;
                    // A new key for every request, so that none is taken for a repeat of an
                    // earlier one.
                    headers.emplace("Idempotency-Key", new_uuid());
                    auto r = client.Post("/api/v1/entries", headers, body.dump(), "application/json");
                    if (r && r->status == 201) {
                        ++created;
                    } else {
                        ++failures;
                    }
                }
            });
        }
        for (auto& t : threads) t.join();
        // Includes starting the threads and opening their connections. Only created entries count
        // towards the rate, so 4000 in 2 s would print 2000.
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::printf("bench entry-create-rps: %.0f requests/s\n", created.load() / seconds);
        if (failures.load() > 0) {
            std::fprintf(stderr, "%d requests failed\n", failures.load());
            rc = 1;
        }
        // The thread has to be joined before the block ends, since run uses the server and
        // destroying a joinable thread ends the process.
        server.stop();
        serving.join();
    }
    // Removes only the local directory; records written to a PostgreSQL database are not cleared
    // here.
    std::filesystem::remove_all(dir);
    return rc;
}
