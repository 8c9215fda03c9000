/*
 * Keeps secrets in process memory behind the keychain interface. Opening yields an entry that
 * holds only a key and a reference to the keychain, so entries opened with the same key see the
 * same item. Every access to the items or the two flags takes the keychain's mutex. One flag makes
 * opening return null, the other makes writes and removals fail.
 */
#include "kes/keychain.h"

namespace kes {

// Entries refer to their keychain, which outlives them (entries are short-lived).
class MemoryKeychainEntry final : public KeychainEntry {
public:
    MemoryKeychainEntry(MemoryKeychain& keychain, MemoryKeychain::Key key)
        : keychain_(keychain), key_(std::move(key)) {}

    // Reading ignores the refusing flag, so a stored secret stays readable while changes are
    // refused.
    std::optional<std::string> read() override {
        std::lock_guard lock(keychain_.mutex_);
        auto it = keychain_.items_.find(key_);
        if (it == keychain_.items_.end()) return std::nullopt;
        return it->second;
    }

    bool write(std::string_view secret) override {
        std::lock_guard lock(keychain_.mutex_);
        if (keychain_.refusing_) return false;
        keychain_.items_[key_] = std::string(secret);
        return true;
    }

    bool remove() override {
        std::lock_guard lock(keychain_.mutex_);
        if (keychain_.refusing_) return false;
        // Erasing an absent key does nothing and still counts as success.
        keychain_.items_.erase(key_);
        return true;
    }

private:
    MemoryKeychain& keychain_;
    MemoryKeychain::Key key_;
};

std::unique_ptr<KeychainEntry> MemoryKeychain::open(std::string_view service, std::string_view account) {
    std::lock_guard lock(mutex_);
    // Reachability is checked only here; an entry opened earlier keeps working after the flag is
    // cleared.
    if (!reachable_) return nullptr;
    return std::make_unique<MemoryKeychainEntry>(*this, Key(service, account));
}

void MemoryKeychain::set_reachable(bool reachable) {
    std::lock_guard lock(mutex_);
    reachable_ = reachable;
}

void MemoryKeychain::set_refusing(bool refusing) {
    std::lock_guard lock(mutex_);
    refusing_ = refusing;
}

std::optional<std::string> MemoryKeychain::stored(std::string_view service, std::string_view account) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(Key(service, account));
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

}  // namespace kes
