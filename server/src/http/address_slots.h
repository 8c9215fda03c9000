#pragma once
// A bound on what one client address holds at once (connections, or requests
// in flight when a proxy carries many clients on its connections).

#include <cstddef>
#include <mutex>
#include <string>
#include <unordered_map>

namespace kes::server {

class AddressSlots {
public:
    explicit AddressSlots(std::size_t per_address) : per_address_(per_address) {}

    // False when `address` already holds its share.
    [[nodiscard]] bool acquire(const std::string& address);
    void release(const std::string& address);

private:
    std::size_t per_address_;
    std::mutex mutex_;
    std::unordered_map<std::string, std::size_t> held_;
};

}  // namespace kes::server
