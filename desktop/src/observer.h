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
// the process. Tests use a short pause; the destructor stops and joins.

#include <chrono>
#include <memory>
#include <thread>

#include "kes/tracking/change_hint.h"
#include "native_state.h"

namespace kes::desktop {

inline constexpr std::chrono::seconds observation_pause{30};

class Observer {
public:
    Observer(std::shared_ptr<NativeState> state, std::chrono::milliseconds pause);
    ~Observer();
    Observer(const Observer&) = delete;
    Observer& operator=(const Observer&) = delete;

    // One observation cycle (the thread runs these); exposed for tests.
    static void cycle(NativeState& state, tracking::ChangeHint& hint);

private:
    std::jthread thread_;
};

}  // namespace kes::desktop
