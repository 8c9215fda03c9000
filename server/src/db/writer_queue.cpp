/*
 * Hands out rising tickets under one mutex; a finished turn advances serving_ and wakes the
 * waiters, and the one holding that number goes on.
 */
#include "db/writer_queue.h"

#include <utility>

namespace kes::server::db {

WriterQueue::Turn::Turn(WriterQueue& queue) : queue_(&queue) { queue_->wait_for_turn(); }

WriterQueue::Turn& WriterQueue::Turn::operator=(Turn&& other) noexcept {
    if (this != &other) {
        // Ends the turn held here first, or the line behind it would wait forever.
        release();
        queue_ = std::exchange(other.queue_, nullptr);
    }
    return *this;
}

void WriterQueue::Turn::release() {
    if (queue_ != nullptr) std::exchange(queue_, nullptr)->finish_turn();
}

std::uint64_t WriterQueue::in_line() const {
    const std::lock_guard lock(mutex_);
    // With next_ticket_ 5 and serving_ 3, tickets 3 and 4 are in line.
    return next_ticket_ - serving_;
}

void WriterQueue::wait_for_turn() {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = next_ticket_++;
    turn_passed_.wait(lock, [&] { return serving_ == ticket; });
}

void WriterQueue::finish_turn() {
    {
        const std::lock_guard lock(mutex_);
        ++serving_;
    }
    // Every waiter checks its ticket; at most a pool's worth of writers wait.
    turn_passed_.notify_all();
}

}  // namespace kes::server::db
