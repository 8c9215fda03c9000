#pragma once
// This process's writers to one database file, served one at a time in the
// order they asked. SQLite's own busy handler polls with growing sleeps and is
// unfair: under load one writer can lose to later ones again and again for
// seconds. Here a writer takes a ticket and waits for its number, so none waits
// behind more than those who came before it. The busy handler remains for other
// processes (a backup).

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace kes::server::db {

class WriterQueue {
public:
    // One writer's turn: held from construction until release() or destruction.
    class Turn {
    public:
        Turn() = default;
        explicit Turn(WriterQueue& queue);
        Turn(Turn&& other) noexcept : queue_(other.queue_) { other.queue_ = nullptr; }
        Turn& operator=(Turn&& other) noexcept;
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { release(); }

        void release();

    private:
        WriterQueue* queue_ = nullptr;
    };

    // Writers holding or waiting for a turn.
    [[nodiscard]] std::uint64_t in_line() const;

private:
    void wait_for_turn();
    void finish_turn();

    mutable std::mutex mutex_;
    std::condition_variable turn_passed_;
    std::uint64_t next_ticket_ = 0;
    std::uint64_t serving_ = 0;
};

}  // namespace kes::server::db
