// Observation of one workspace: sample what is due, then infer.
#include "kes/tracking/change_hint.h"
#include "kes/tracking/records.h"
#include "kes/tracking/sampling.h"
#include "kes/tracking/vocabulary.h"

namespace kes::tracking {
namespace {

// The previous sample stands for a new one only when the hint vouches for it.
// The hint is asked first, whatever the answer is used for, so it re-arms
// before any sampling starts. The identity check always runs: a folder renamed
// above the repository leaves no trace inside it.
Result<Sample> sample_unless_unchanged(const Repository& repository, ChangeHint& hint) {
    const bool changed = hint.may_have_changed(repository);
    if (changed || !repository.baseline) return sample(repository);
    if (auto identity = verify_identity(repository); !identity) return fail(std::move(identity.error()));
    return *repository.baseline;
}

}  // namespace

void Tracker::poll(std::string_view workspace_id, Time now) {
    AlwaysChanged hint;
    poll(workspace_id, now, hint);
}

void Tracker::poll(std::string_view workspace_id, Time now, ChangeHint& hint) {
    std::vector<Observation> samples;
    for (const auto& repository : repositories) {
        bool due = repository.workspace_id == workspace_id && repository.mode != mode::manual && repository.server_id;
        if (due) samples.push_back({repository.id, sample_unless_unchanged(repository, hint)});
        else hint.forget(repository.id);
    }
    observe(samples, now);
}

}  // namespace kes::tracking
