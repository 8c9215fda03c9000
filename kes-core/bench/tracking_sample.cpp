// Sampling a repository of 20,000 files against `git status` on the same tree,
// both through the program's Git runner, in the same run.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kes/git.h"
#include "kes/tracking/records.h"
#include "kes/tracking/sampling.h"
#include "source_tree.h"

namespace {

namespace fs = std::filesystem;
using kes::tracking::Tracker;

// True when the shell exits with 0. The steps passed in are joined by &&, so the first one that
// fails makes the whole call false.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Needs at least one value. The 22 rounds kept below give index 11, the 12th smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    std::string pattern = (fs::temp_directory_path() / "kes-bench-sample-XXXXXX").string();
    // mkdtemp creates the folder and writes its real name over the X's in place, so pattern must
    // be a writable buffer and is read again only afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) return 1;
    const fs::path top = fs::canonical(pattern);
    kes::bench::generate_source_tree(top, 19'980);  // with .gitignore and the drafts: 19,991 listed files
    const std::string cd = "cd '" + top.string() + "' && ";
    // The name and email go into this repository's own configuration, so the commit does not
    // depend on an identity set up on the machine.
    if (!run(cd + "git init -q -b main . && git config user.name Bench && git config user.email bench@example.com"
                  " && git add -A && git commit -q -m tree >/dev/null")) return 1;
    // A few untracked files, as in a working tree under edit.
    for (int i = 0; i < 10; ++i) std::ofstream(top / ("draft-" + std::to_string(i) + ".md")) << i;

    Tracker tracker;
    auto repository = tracker.add(top, "bench");
    if (!repository) {
        std::fprintf(stderr, "approval failed: %s\n", repository.error().c_str());
        return 1;
    }
    const std::vector<std::string> status_args = {"status", "--porcelain=v1", "--untracked-files=all"};

    using Clock = std::chrono::steady_clock;
    const std::vector<std::string> listing_args = {"ls-files", "-z", "--cached", "--others", "--exclude-standard"};
    const std::vector<std::string> branch_args = {"symbolic-ref", "--quiet", "--short", "HEAD"};
    std::vector<double> sample_ms, status_ms, listing_ms, small_run_ms;
    // Each round runs both sides one after the other, so a slow spell on the machine tends to hit
    // both. Of the 25 rounds, 22 are counted.
    for (int i = 0; i < 25; ++i) {
        auto start = Clock::now();
        auto sampled = kes::tracking::sample(*repository);
        // This one reading ends the sample's time and starts that of git status, so nothing else
        // falls between them.
        auto middle = Clock::now();
        auto status = kes::git(top, status_args);
        auto end = Clock::now();
        if (!sampled || !status) {
            std::fprintf(stderr, "failed: %s\n", !sampled ? sampled.error().c_str() : status.error().c_str());
            return 1;
        }
        // A fresh reading, because the error check above must not count towards the listing.
        auto listed = Clock::now();
        auto listing = kes::git(top, listing_args);
        auto branched = Clock::now();
        auto branch = kes::git(top, branch_args);
        auto done = Clock::now();
        // Checked before the warm-up rounds are skipped, so a Git failure in those also ends the
        // run.
        if (!listing || !branch) return 1;
        if (i < 3) continue;  // warm the caches first
        listing_ms.push_back(std::chrono::duration<double, std::milli>(branched - listed).count());
        small_run_ms.push_back(std::chrono::duration<double, std::milli>(done - branched).count());
        sample_ms.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
        status_ms.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
    }
    std::printf("bench sample-ms: %.2f ms\n", median(sample_ms));
    std::printf("bench git-status-ms: %.2f ms\n", median(status_ms));
    // Where a sample's time goes: the listing run, and one small Git run (two run beside the listing).
    std::printf("bench sample-listing-ms: %.2f ms\n", median(listing_ms));
    std::printf("bench git-small-run-ms: %.2f ms\n", median(small_run_ms));
    // A ratio of the two medians, not a median of per-round ratios. Below 1 means sampling is
    // quicker: 30 ms against 40 ms prints 0.75.
    std::printf("bench sample-vs-git-status: %.2f ratio\n", median(sample_ms) / median(status_ms));
    fs::remove_all(top);
    return 0;
}
