/*
 * Finds and stores replies under one mutex, in a list with at most one slot per key. `bytes_`
 * stays the sum of the kept sizes: each insertion adds a reply's size and each drop subtracts it.
 */
#include "services/snapshot_cache.h"

#include <algorithm>

namespace kes::server {

std::size_t SnapshotPieces::size() const {
    std::size_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    return total;
}

std::shared_ptr<const SnapshotPieces> SnapshotCache::find(const SnapshotKey& key, std::uint64_t change_count) {
    const std::lock_guard lock(mutex_);
    for (auto& slot : slots_) {
        if (slot.key != key) continue;
        // A stale slot stays until a later keep for its key or eviction removes it.
        if (slot.pieces->change_count != change_count) return nullptr;
        slot.used = ++clock_;
        return slot.pieces;
    }
    return nullptr;
}

void SnapshotCache::keep(const SnapshotKey& key, std::shared_ptr<const SnapshotPieces> pieces) {
    const std::size_t size = pieces->size();
    const std::lock_guard lock(mutex_);
    const auto drop = [&](std::vector<Slot>::iterator slot) {
        bytes_ -= slot->pieces->size();
        slots_.erase(slot);
    };
    const auto same = std::ranges::find(slots_, key, &Slot::key);
    if (same != slots_.end()) {
        // Two readers of one period may finish out of order: the later count wins.
        if (same->pieces->change_count > pieces->change_count) return;
        drop(same);
    }
    // Without this check, a reply larger than the budget would empty the list below and then drop
    // end().
    if (size > budget_) return;
    while (bytes_ + size > budget_) drop(std::ranges::min_element(slots_, {}, &Slot::used));
    bytes_ += size;
    slots_.push_back({key, std::move(pieces), ++clock_});
}

}  // namespace kes::server
