#pragma once
// Recent snapshot replies, kept per workspace and period with the change count
// they were read at (db::ChangeWatch). Every open window reads the snapshot
// every 20 seconds and most reads find nothing changed; one served from what
// was kept costs a copy instead of reading a workspace's lists again. Any
// change makes every kept reply stale. Thread-safe.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kes::server {

// A reply cut around its values that change without a commit (the server's
// clock, the caller, the notifications that are not snoozed): pieces[0], the
// first such value, pieces[1], and so on.
struct SnapshotPieces {
    std::uint64_t change_count = 0;  // taken before the rest was read
    std::array<std::string, 4> pieces;

    [[nodiscard]] std::size_t size() const;
};

struct SnapshotKey {
    std::string workspace_id;
    std::int64_t from_day = 0;
    std::int64_t to_day = 0;
    bool operator==(const SnapshotKey&) const = default;
};

class SnapshotCache {
public:
    // Least recently used replies go first once the kept text passes `budget` bytes.
    explicit SnapshotCache(std::size_t budget = std::size_t{32} << 20) : budget_(budget) {}

    // The reply kept for `key`, if it was read at `change_count`.
    [[nodiscard]] std::shared_ptr<const SnapshotPieces> find(const SnapshotKey& key, std::uint64_t change_count);
    // Keeps `pieces` for `key` in place of what was kept before.
    void keep(const SnapshotKey& key, std::shared_ptr<const SnapshotPieces> pieces);

private:
    struct Slot {
        SnapshotKey key;
        std::shared_ptr<const SnapshotPieces> pieces;
        std::uint64_t used = 0;
    };

    std::mutex mutex_;
    std::vector<Slot> slots_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;  // orders the slots by last use
    std::size_t budget_;
};

}  // namespace kes::server
