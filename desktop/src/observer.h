#pragma once
// The background observer: every `pause` it takes the tracking lock, lets the
// tracker sample and infer for the active workspace, and saves the store (which
// leaves the file alone when nothing changed). The platform's change hint, kept
// by the thread, spares sampling repositories where nothing happened. It idles
// without an active workspace or with a storage error; a failed save becomes
// the storage error; a fault inside a cycle poisons the lock (the holder leaves
// by the exception) and ends the thread.
//
// The program starts one with a 30-second pause and never stops it; it ends with
// the process. Tests use a short pause, their own cycle, and `cycles()` to know
// that a cycle ran; the destructor stops and joins.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "kes/tracking/change_hint.h"
#include "native_state.h"

namespace kes::desktop {

inline constexpr std::chrono::seconds observation_pause{30};

class Observer {
public:
    using Cycle = void (*)(NativeState&, tracking::ChangeHint&);

    // Starts the thread; throws std::system_error when the system cannot start it.
    Observer(std::shared_ptr<NativeState> state, std::chrono::milliseconds pause, Cycle run_cycle = &Observer::cycle);
    ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    // One observation cycle (the thread runs these); exposed for tests.
    static void cycle(NativeState& state, tracking::ChangeHint& hint);

    // Cycles that ended normally so far, idle ones included.
    [[nodiscard]] std::uint64_t cycles() const noexcept { return cycles_.load(); }
    // True once a fault in a cycle has ended observation for this run.
    [[nodiscard]] bool ended_by_fault() const noexcept { return ended_by_fault_.load(); }

private:
    // Declared before the thread, which uses them from its first moment.
    std::atomic<std::uint64_t> cycles_{0};
    std::atomic<bool> ended_by_fault_{false};
    std::jthread thread_;
};

}  // namespace kes::desktop
