// Observation of one workspace: sample what is due, then infer.
#include "kes/tracking/records.h"
#include "kes/tracking/sampling.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking {

void Tracker::poll(std::string_view workspace_id, Time now) {
    std::vector<Observation> samples;
    for (const auto& repository : repositories) {
        bool due = repository.workspace_id == workspace_id && repository.mode != mode::manual && repository.server_id;
        if (due) samples.push_back({repository.id, sample(repository)});
    }
    observe(samples, now);
}

}  // namespace kes::tracking
