// One observation over 200 due repositories with 10,000 stored sessions; one
// repository changes at each observation, as during ordinary editing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "kes/tracking/primitives.h"
#include "kes/tracking/records.h"
#include "kes/tracking/vocabulary.h"

namespace {

using namespace kes::tracking;

// Takes the vector by value, so sorting leaves the caller's measurements in order. The list must
// not be empty. An even count gives the upper of the two middle values: 400 values yield index
// 200, the 201st smallest.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main() {
    Tracker tracker;
    for (int i = 0; i < 200; ++i) {
        Repository r;
        r.id = new_id();
        r.workspace_id = "workspace";
        r.server_id = "server";
        r.branch = "main";
        r.mode = "automatic";
        tracker.repositories.push_back(std::move(r));
    }
    // Runs after the repositories exist, since each session takes its id from one of them. With s
    // % 200, every repository gets 50 sessions, whose starts lie 200,000 seconds apart.
    for (int s = 0; s < 10'000; ++s) {
        Session session;
        session.id = new_id();
        session.repository_id = tracker.repositories[static_cast<std::size_t>(s % 200)].id;
        session.branch = "main";
        session.started_at = static_cast<Time>(s) * 1000;
        session.ended_at = session.started_at + 600;
        session.state = "completed";
        for (int e = 0; e < 10; ++e) session.event(session.started_at + static_cast<Time>(e) * 30, kind::file_activity, detail::file_activity);
        tracker.sessions.push_back(std::move(session));
    }

    std::vector<Observation> entries;
    for (const auto& repository : tracker.repositories)
        entries.push_back({repository.id, Sample{"main", "head", 1}});

    using Clock = std::chrono::steady_clock;
    std::vector<double> micros;
    // Later than all stored history: the last session starts at 9,999,000 and ends at 9,999,600.
    Time t = 20'000'000;
    for (int i = 0; i < 400; ++i) {
        t += 30;
        // The number differs from the previous round's, while the other 199 entries keep 1. The
        // assignment stays outside the timed span.
        entries[7].sample = Sample{"main", "head", static_cast<std::uint64_t>(i)};  // one repository is edited
        auto start = Clock::now();
        tracker.observe(entries, t);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::printf("bench observe-us: %.1f us\n", median(micros));
    return tracker.sessions.size() >= 10'000 ? 0 : 1;
}
