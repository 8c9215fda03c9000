// Store save and load times for a large activity store: 200 repositories and
// 2,000 sessions of 50 evidence entries each; and what saving costs when
// nothing changed, as after every quiet observation (120 an hour).
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kes/tracking/primitives.h"
#include "kes/tracking/records.h"
#include "kes/tracking/vocabulary.h"

namespace {

using namespace kes::tracking;
namespace fs = std::filesystem;

// Builds the whole store in memory. Repositories come first because sessions refer to their ids; s
// % 200 then gives each repository 10 sessions.
Tracker large_tracker() {
    Tracker tracker;
    for (int i = 0; i < 200; ++i) {
        Repository r;
        r.id = new_id();
        r.workspace_id = "workspace-" + std::to_string(i % 3);
        r.server_id = new_id();
        r.remote = "github.com/team/service-" + std::to_string(i);
        // Reads the optional remote, so it has to follow the assignment above.
        r.identity = *r.remote;
        r.name = "service-" + std::to_string(i);
        r.path = "/home/developer/code/clients/acme/service-" + std::to_string(i);
        r.branch = "feature/long-running-branch-" + std::to_string(i);
        r.default_branch = "main";
        r.mode = "automatic";
        r.last_activity = 1'700'000'000 + i;
        r.file_id = "66306:" + std::to_string(1'000'000 + i);
        tracker.repositories.push_back(std::move(r));
    }
    for (int s = 0; s < 2000; ++s) {
        Session session;
        session.id = new_id();
        session.repository_id = tracker.repositories[static_cast<std::size_t>(s % 200)].id;
        session.branch = "main";
        // Starts are an hour apart and each session lasts 1,440 seconds, so no two overlap.
        session.started_at = 1'700'000'000 + static_cast<Time>(s) * 3600;
        Time t = session.started_at;
        session.event(t, kind::started, detail::started);
        // These 48 entries, with the started one before and the completed one after, make 50.
        // Entries 10, 20, 30 and 40 are commits and the other 44 are file activity.
        for (int e = 1; e < 49; ++e) {
            t += 30;
            if (e % 10 == 0) session.event(t, kind::commit_detected, "0123456789abcdef0123456789abcdef01234567");
            else session.event(t, kind::file_activity, detail::file_activity);
        }
        session.ended_at = t;
        session.event(t, kind::completed, reason::idle);
        // 48 steps of 30 seconds, so 1,440.
        session.inferred_seconds = t - session.started_at;
        session.state = "completed";
        tracker.sessions.push_back(std::move(session));
    }
    tracker.workspaces = {"/home/developer/code"};
    return tracker;
}

// Expects a non-empty list. The 12 save times give index 6 and the 10 quiet saves index 5, the
// upper middle value in both cases.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Bytes this process has handed to write() so far.
long long written_bytes() {
    // The file holds pairs of a name and a number, which the loop reads until it meets the wanted
    // name. Where the file cannot be opened, the loop never runs and the result is -1, which main
    // turns into a failed run.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return -1;
}

// Processor time of the whole process, so waiting for the disk does not count. 2 s and 500,000,000
// ns give 2500 ms.
double cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "kes-bench-store-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path dir = pattern;
    const fs::path store = dir / "development-activity-v1.json";
    Tracker tracker = large_tracker();

    using Clock = std::chrono::steady_clock;
    std::vector<double> save_ms, load_ms;
    for (int i = 0; i < 12; ++i) {
        tracker.settings.minimum_seconds = static_cast<std::uint64_t>(i);  // a change, so the file is written
        auto start = Clock::now();
        if (!tracker.save(store)) return 1;
        save_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // The clock restarts here, so the load time excludes the save. The loaded tracker is
        // checked after its time is taken.
        start = Clock::now();
        auto loaded = Tracker::load(store);
        load_ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!loaded || loaded->sessions.size() != tracker.sessions.size()) return 1;
    }
    const auto size = fs::file_size(store);

    // Quiet cycles: the same tracker saved again and again.
    constexpr int quiet_saves = 10;
    std::vector<double> unchanged_ms;
    // Read after the changing saves, so their bytes stay out of the difference. Nothing may be
    // printed before the second reading, as output would count as written bytes too.
    const long long written_before = written_bytes();
    for (int i = 0; i < quiet_saves; ++i) {
        double start = cpu_ms();
        if (!tracker.save(store)) return 1;
        unchanged_ms.push_back(cpu_ms() - start);
    }
    const long long written = written_bytes() - written_before;
    // Without a counter the difference above means nothing, so the run fails before any figure is
    // printed.
    if (written_before < 0) return 1;
    std::printf("bench store-save-ms: %.2f ms\n", median(save_ms));
    std::printf("bench store-load-ms: %.2f ms\n", median(load_ms));
    std::printf("bench store-file-size: %.0f KiB\n", static_cast<double>(size) / 1024.0);
    std::printf("bench store-unchanged-save-cpu-ms: %.2f ms\n", median(unchanged_ms));
    // Bytes per save times 120 saves: 5,000 bytes over the ten saves would print as 60,000.
    std::printf("bench store-idle-bytes-per-hour: %.0f bytes\n", static_cast<double>(written) / quiet_saves * 120);
    fs::remove_all(dir);
    return 0;
}
