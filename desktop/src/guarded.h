#pragma once
// A value behind a mutex that poisons itself when a holder leaves its section by
// an escaping exception: the value may be half-changed, so every later lock
// attempt fails with the message given at construction, for the rest of the run.
// Thread-safe; a Lock is owned by one thread and must not outlive its Guarded.

#include <atomic>
#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "kes/result.h"

namespace kes::desktop {

template <class T>
class Guarded {
public:
    class Lock {
    public:
        Lock(Lock&& other) noexcept
            : owner_(std::exchange(other.owner_, nullptr)), lock_(std::move(other.lock_)),
              exceptions_at_entry_(other.exceptions_at_entry_) {}
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;
        Lock& operator=(Lock&&) = delete;
        ~Lock() {
            // More exceptions in flight than at entry: this section is being unwound.
            if (owner_ != nullptr && std::uncaught_exceptions() > exceptions_at_entry_) {
                owner_->poisoned_.store(true, std::memory_order_release);
            }
        }

        T& operator*() const noexcept { return owner_->value_; }
        T* operator->() const noexcept { return &owner_->value_; }

    private:
        friend class Guarded;
        Lock(Guarded* owner, std::unique_lock<std::mutex> lock)
            : owner_(owner), lock_(std::move(lock)), exceptions_at_entry_(std::uncaught_exceptions()) {}

        Guarded* owner_;
        std::unique_lock<std::mutex> lock_;
        int exceptions_at_entry_;
    };

    template <class... Args>
    explicit Guarded(std::string poisoned_message, Args&&... args)
        : poisoned_message_(std::move(poisoned_message)), value_(std::forward<Args>(args)...) {}

    Guarded(const Guarded&) = delete;
    Guarded& operator=(const Guarded&) = delete;

    // Blocks until the value is free. Fails with the poisoned message once poisoned.
    [[nodiscard]] Result<Lock> lock() {
        std::unique_lock<std::mutex> lock(mutex_);
        if (poisoned_.load(std::memory_order_acquire)) {
            return fail(poisoned_message_);
        }
        return Lock(this, std::move(lock));
    }

    [[nodiscard]] bool poisoned() const noexcept { return poisoned_.load(std::memory_order_acquire); }

private:
    const std::string poisoned_message_;
    std::mutex mutex_;
    std::atomic<bool> poisoned_{false};
    T value_;
};

}  // namespace kes::desktop
