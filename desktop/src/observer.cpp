#include "observer.h"

#include <condition_variable>
#include <mutex>

#include "kes/tracking/primitives.h"

namespace kes::desktop {

void Observer::cycle(NativeState& state, tracking::ChangeHint& hint) {
    auto tracking = state.tracking.lock();
    if (!tracking) return;  // poisoned: every later cycle is skipped too
    auto& current = **tracking;
    if (current.storage_error || !current.active_workspace) return;
    const std::string workspace = *current.active_workspace;
    current.tracker.poll(workspace, tracking::now(), hint);
    if (auto saved = current.tracker.save(current.store_path); !saved) {
        current.storage_error = saved.error();
    }
}

Observer::Observer(std::shared_ptr<NativeState> state, std::chrono::milliseconds pause, Cycle run_cycle)
    : thread_([this, state = std::move(state), pause, run_cycle](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any wake;
          const auto hint = tracking::platform_change_hint();
          for (;;) {
              {
                  // The pause runs from the end of one cycle to the start of the next.
                  std::unique_lock lock(mutex);
                  wake.wait_for(lock, stop, pause, [] { return false; });
                  if (stop.stop_requested()) return;
              }
              try {
                  run_cycle(*state, *hint);
              } catch (...) {
                  ended_by_fault_ = true;
                  return;  // the lock is poisoned; observation ends for this run
              }
              ++cycles_;
          }
      }) {}

Observer::~Observer() {
    thread_.request_stop();
    if (thread_.joinable()) thread_.join();
}

}  // namespace kes::desktop
