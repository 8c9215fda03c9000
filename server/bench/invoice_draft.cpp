// Invoice draft figure: creating one draft from 2,000 reviewed time entries
// (the service behind POST /api/v1/invoices, whose body takes 500 at a time),
// median of 21 runs; each draft is voided again, untimed, so the next run bills
// the same work. Temporary database, no network.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

#include "app/allocator.h"
#include "app/app.h"
#include "services/accounts.h"
#include "services/invoices.h"
#include "services/project_totals.h"
#include "storage/accounts_store.h"
#include "storage/entry_store.h"
#include "storage/work_store.h"
#include "util/crypto.h"

using namespace kes::server;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kEntries = 2000;
constexpr int kProjects = 8;
// An odd count, so the sorted times have a single middle element, index 10 of 21.
constexpr int kRuns = 21;

}  // namespace

int main() {
    keep_reply_memory();
    const auto dir = std::filesystem::temp_directory_path() / ("kestrum-bench-" + new_uuid());
    Options options;
    options.data_dir = dir;
    options.ui_dir = dir / "no-ui";
    options.demo = true;
    options.quiet = true;
    int rc = 0;
    {
        // App and the lease live in this block so that both are gone before the directory is
        // removed below. The lease is declared second, so it is given back before App is
        // destroyed.
        App app(options);
        auto lease = app.pool().acquire();
        auto& db = *lease;
        const Seconds now = std::time(nullptr);
        const auto workspace = accounts::demo_sign_in(db, now).workspace_id;
        invoices::DraftRequest request;
        {
            // All the seeding commits as one transaction, and the block ends it before the first
            // timed run. The request is declared outside because the runs reuse its ids.
            db::Transaction tx(db);
            store::ClientRow client;
            client.name = "Bench client";
            client.email = "bench@example.com";
            client.color = "#9fab9a";
            request.client_id = store::insert_client(db, workspace, client, now);
            std::vector<std::string> projects;
            for (int i = 0; i < kProjects; ++i) {
                store::ProjectRow p;
                p.client_id = request.client_id;
                p.name = "Project " + std::to_string(i);
                p.model = BillingModel::Hourly;
                p.rate = 12000;
                p.color = "#b6ac86";
                projects.push_back(store::insert_project(db, workspace, p, now));
            }
            for (int i = 0; i < kEntries; ++i) {
                store::EntryRow e;
                e.project_id = projects[static_cast<std::size_t>(i % kProjects)];
                e.description = "Reviewed work " + std::to_string(i);
                // Starts are five hours apart and lengths run from 2700 to 3066 s, so no two
                // entries overlap and the last ends before now. Entry 1 starts 9,995 hours ago and
                // lasts 2700 + 1 * 61 = 2761 s.
                e.started_at = now - static_cast<Seconds>(kEntries - i) * 3600 * 5;
                e.ended_at = e.started_at + 2700 + i % 7 * 61;
                e.rate = 12000;
                e.reviewed = true;
                request.time_entry_ids.push_back(project_totals::insert_entry(db, workspace, e, now));
            }
            tx.commit();
        }
        std::vector<double> times;
        for (int run = 0; run < kRuns; ++run) {
            const auto start = Clock::now();
            const auto id = invoices::create_draft(db, workspace, request, now);
            // The time is taken before the draft is voided, so only create_draft is measured.
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            // The id is tested first because void_draft dereferences it. If either step fails the
            // entries may not be free to bill again, so the runs stop and no figure is printed.
            if (!id || !invoices::void_draft(db, workspace, *id, now)) {
                std::fprintf(stderr, "draft run %d failed\n", run);
                rc = 1;
                break;
            }
        }
        std::sort(times.begin(), times.end());
        if (rc == 0) std::printf("bench invoice-draft-ms: %.2f ms\n", times[times.size() / 2]);
    }
    std::filesystem::remove_all(dir);
    return rc;
}
