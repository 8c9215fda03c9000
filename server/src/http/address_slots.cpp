/*
 * Counts the slots each address holds under one mutex, keeping a map entry only while its count is
 * above zero, so the map does not grow with every address ever seen.
 */
#include "http/address_slots.h"

namespace kes::server {

bool AddressSlots::acquire(const std::string& address) {
    const std::lock_guard lock(mutex_);
    auto& held = held_[address];
    if (held >= per_address_) {
        // With a limit of 0, the lookup above has just inserted an empty entry that no release
        // would remove.
        if (held == 0) held_.erase(address);
        return false;
    }
    ++held;
    return true;
}

void AddressSlots::release(const std::string& address) {
    const std::lock_guard lock(mutex_);
    const auto it = held_.find(address);
    // Releasing an address that holds nothing is ignored, which also keeps the unsigned count from
    // wrapping below zero.
    if (it == held_.end()) return;
    if (--it->second == 0) held_.erase(it);
}

}  // namespace kes::server
