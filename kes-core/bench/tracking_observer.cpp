// What the background observer costs between edits: ten approved repositories
// of 5,000 files each, observed cycle after cycle as the observer does (poll,
// then save), with the platform's change hint. The figures are CPU time (this
// process and the Git processes it ran) per cycle, as a share of one core at
// the real 30-second spacing; the cycles themselves run back to back.
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "kes/tracking/change_hint.h"
#include "kes/tracking/records.h"
#include "source_tree.h"

namespace {

namespace fs = std::filesystem;
using namespace kes::tracking;

constexpr int repository_count = 10;
constexpr int files_per_repository = 5000;
constexpr int measured_cycles = 10;
constexpr double observation_seconds = 30;

double seconds(const timeval& time) { return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6; }

// CPU time of this process and of its children that have ended (every Git run has).
double cpu_seconds() {
    rusage self{}, children{};
    ::getrusage(RUSAGE_SELF, &self);
    ::getrusage(RUSAGE_CHILDREN, &children);
    return seconds(self.ru_utime) + seconds(self.ru_stime) + seconds(children.ru_utime) + seconds(children.ru_stime);
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

struct Bench {
    Tracker tracker;
    fs::path store;
    std::vector<fs::path> tops;
    Time now = 1'700'000'000;

    void cycle(ChangeHint& hint) {
        now += 30;
        tracker.poll("bench", now, hint);
        if (auto saved = tracker.save(store); !saved) {
            std::fprintf(stderr, "save failed: %s\n", saved.error().c_str());
            std::exit(1);
        }
    }

    // CPU share of one core for `cycles` cycles, each after `before_cycle(i)`
    // (not measured: that is the developer's work).
    template <class Before>
    double cpu_percent(ChangeHint& hint, Before before_cycle) {
        double used = 0;
        for (int i = 0; i < measured_cycles; ++i) {
            before_cycle(i);
            double start = cpu_seconds();
            cycle(hint);
            used += cpu_seconds() - start;
        }
        return used / measured_cycles / observation_seconds * 100;
    }
};

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "kes-bench-observer-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path folder = fs::canonical(pattern);

    Bench bench;
    bench.store = folder / "data" / "development-activity-v1.json";
    for (int r = 0; r < repository_count; ++r) {
        fs::path top = folder / ("repository-" + std::to_string(r));
        fs::create_directories(top);
        kes::bench::generate_source_tree(top, files_per_repository);
        if (!run("cd '" + top.string() + "' && git init -q -b main . && git config user.name Bench"
                 " && git config user.email bench@example.com && git add -A && git commit -q -m tree >/dev/null"))
            return 1;
        auto added = bench.tracker.add(top, "bench");
        if (!added) {
            std::fprintf(stderr, "approval failed: %s\n", added.error().c_str());
            return 1;
        }
        bench.tops.push_back(top);
    }
    for (auto& repository : bench.tracker.repositories) {
        repository.mode = "automatic";
        repository.server_id = "server-" + repository.name;
    }
    // One file that the developer keeps editing, in one repository per cycle.
    auto edit = [&](int i) {
        fs::path file = bench.tops[static_cast<std::size_t>(i % repository_count)] / "packages" / "package-0" /
                        "src" / "feature_1" / "public" / "0_index.ts";
        std::ofstream(file, std::ios::app) << "// edit " << i << '\n';
    };
    auto quiet = [](int) {};

    auto hint = platform_change_hint();
    bench.cycle(*hint);  // baselines and watches
    bench.cycle(*hint);
    const double idle = bench.cpu_percent(*hint, quiet);
    const double busy = bench.cpu_percent(*hint, edit);

    // The same quiet cycles sampling every repository in full, as where the
    // platform has no hint (and as every cycle did before there was one).
    AlwaysChanged full;
    const double full_idle = bench.cpu_percent(full, quiet);

    std::printf("bench tracker-idle-cpu-pct: %.4f %%\n", idle);
    std::printf("bench tracker-busy-cpu-pct: %.4f %%\n", busy);
    std::printf("bench tracker-full-sample-cpu-pct: %.4f %%\n", full_idle);
    fs::remove_all(folder);
    return 0;
}
