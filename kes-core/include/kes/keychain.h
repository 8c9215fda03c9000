#pragma once
// The system keychain, reduced to what the device token needs: one secret per
// (service, account). Implementations are safe to use from several threads at
// once; an entry is used by one thread at a time.

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kes {

// One item of a reachable keychain.
class KeychainEntry {
public:
    virtual ~KeychainEntry() = default;
    // The secret; nothing when there is no item or it cannot be read.
    [[nodiscard]] virtual std::optional<std::string> read() = 0;
    // Creates the item or replaces its secret; false when the keychain refused.
    [[nodiscard]] virtual bool write(std::string_view secret) = 0;
    // Deletes the item; true also when there was none.
    [[nodiscard]] virtual bool remove() = 0;
};

class Keychain {
public:
    virtual ~Keychain() = default;
    // The entry for `service` and `account`; null when no keychain service can
    // be reached.
    [[nodiscard]] virtual std::unique_ptr<KeychainEntry> open(std::string_view service,
                                                              std::string_view account) = 0;
};

// The platform's keychain, from the platform file CMake picks
// (SystemKeychainLinux.cpp: the Secret Service on the session's D-Bus).
[[nodiscard]] std::shared_ptr<Keychain> system_keychain();

// A keychain held in memory, for tests of code that stores tokens. It can
// pretend to be unreachable or to refuse writes and deletes.
class MemoryKeychain final : public Keychain {
public:
    [[nodiscard]] std::unique_ptr<KeychainEntry> open(std::string_view service,
                                                      std::string_view account) override;

    void set_reachable(bool reachable);
    void set_refusing(bool refusing);
    // The stored secret, for assertions.
    [[nodiscard]] std::optional<std::string> stored(std::string_view service, std::string_view account) const;

private:
    friend class MemoryKeychainEntry;
    using Key = std::pair<std::string, std::string>;

    mutable std::mutex mutex_;
    std::map<Key, std::string> items_;
    bool reachable_ = true;
    bool refusing_ = false;
};

}  // namespace kes
