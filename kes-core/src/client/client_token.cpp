// The device token of a Client: one keychain item per API URL serialisation.
// The token itself is never logged or written anywhere but the keychain.

#include "environment.h"
#include "kes/client.h"

namespace kes {

Result<std::unique_ptr<KeychainEntry>> Client::entry() const {
    auto entry = keychain_->open(keychain_service_, api_url_.href());
    if (!entry) return fail(std::string(keychain_unavailable_message));
    return entry;
}

std::optional<std::string> Client::token() const {
    if (auto from_environment = environment_text("KESTRUM_TOKEN")) return from_environment;
    auto item = entry();
    if (!item) return std::nullopt;
    return (*item)->read();
}

Result<void> Client::save_token(std::string_view token) const {
    auto item = entry();
    if (!item) return std::unexpected(std::move(item.error()));
    if (!(*item)->write(token)) return fail("Could not save the session in the system keychain.");
    return {};
}

Result<void> Client::forget_token() const {
    auto item = entry();
    if (!item) return std::unexpected(std::move(item.error()));
    if (!(*item)->remove()) return fail("Could not remove the keychain credential.");
    return {};
}

}  // namespace kes
