#pragma once
// Whether an approved repository may have changed since it was last sampled.
// With a hint that vouches for "unchanged", `Tracker::poll` keeps the previous
// sample instead of running Git and looking up every file again. A hint may err
// only towards "changed": whenever it cannot be sure (no watch, lost events, a
// folder created or moved, Git's own folder changed) it answers true, and the
// repository is sampled in full.
//
// Threads: one hint belongs to one thread (the observer's); not thread-safe.

#include <cstddef>
#include <memory>
#include <string_view>

#include "kes/tracking/records.h"

namespace kes::tracking {

class ChangeHint {
public:
    virtual ~ChangeHint() = default;

    // True when `repository` may have changed since the previous call for it.
    // The call re-arms the hint before it returns, so a change made from then on
    // (even while the repository is being sampled) shows at the next call. The
    // first call for a repository, or for its new path, answers true.
    [[nodiscard]] virtual bool may_have_changed(const Repository& repository) = 0;

    // Stops watching the repository with this id; unknown ids are ignored.
    virtual void forget(std::string_view repository_id) = 0;
};

// Always answers "changed": every due repository is sampled in full.
class AlwaysChanged final : public ChangeHint {
public:
    [[nodiscard]] bool may_have_changed(const Repository&) override { return true; }
    void forget(std::string_view) override {}
};

struct ChangeHintLimits {
    // Folders watched for one repository; a repository with more is always
    // sampled in full, so one tree cannot use up the user's watch allowance.
    std::size_t folders = 20'000;
};

// The platform's hint: file change notification where the system has it
// (inotify on Linux), else `AlwaysChanged`. Never null.
[[nodiscard]] std::unique_ptr<ChangeHint> platform_change_hint(ChangeHintLimits limits = {});

}  // namespace kes::tracking
