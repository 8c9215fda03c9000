// The system keychain on Linux desktops: the Secret Service (GNOME Keyring,
// KWallet) reached over the session D-Bus through libsecret. Items carry the
// attributes "service" and "account"; the secret is the token as given.

#include <libsecret/secret.h>

#include "kes/keychain.h"

namespace kes {
namespace {

const SecretSchema& token_schema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.kestrum.desktop.DeviceToken";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return schema;
}

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using Attributes = std::unique_ptr<GHashTable, HashTableUnref>;

class SecretServiceEntry final : public KeychainEntry {
public:
    SecretServiceEntry(SecretService* service, std::string_view service_name, std::string_view account)
        : service_(service), service_name_(service_name), account_(account) {}
    ~SecretServiceEntry() override { g_object_unref(service_); }
    SecretServiceEntry(const SecretServiceEntry&) = delete;
    SecretServiceEntry& operator=(const SecretServiceEntry&) = delete;

    std::optional<std::string> read() override {
        auto attributes = make_attributes();
        GError* error = nullptr;
        SecretValue* value =
            secret_service_lookup_sync(service_, &token_schema(), attributes.get(), nullptr, &error);
        if (error != nullptr) g_error_free(error);
        if (value == nullptr) return std::nullopt;
        gsize length = 0;
        const gchar* bytes = secret_value_get(value, &length);
        std::string secret(bytes, length);
        secret_value_unref(value);
        return secret;
    }

    bool write(std::string_view secret) override {
        auto attributes = make_attributes();
        SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
        const std::string label = "Kestrum device token (" + account_ + ")";
        GError* error = nullptr;
        // Storing with the same attributes replaces the existing item.
        gboolean stored = secret_service_store_sync(service_, &token_schema(), attributes.get(),
                                                    SECRET_COLLECTION_DEFAULT, label.c_str(), value,
                                                    nullptr, &error);
        secret_value_unref(value);
        if (error != nullptr) g_error_free(error);
        return stored != FALSE;
    }

    bool remove() override {
        auto attributes = make_attributes();
        GError* error = nullptr;
        // FALSE without an error means that no item matched: nothing to delete.
        secret_service_clear_sync(service_, &token_schema(), attributes.get(), nullptr, &error);
        if (error == nullptr) return true;
        g_error_free(error);
        return false;
    }

private:
    Attributes make_attributes() const {
        // The table borrows the strings, which live as long as this entry.
        Attributes table(g_hash_table_new(g_str_hash, g_str_equal));
        g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(service_name_.c_str()));
        g_hash_table_insert(table.get(), const_cast<char*>("account"), const_cast<char*>(account_.c_str()));
        return table;
    }

    SecretService* service_;
    std::string service_name_;
    std::string account_;
};

class SecretServiceKeychain final : public Keychain {
public:
    std::unique_ptr<KeychainEntry> open(std::string_view service, std::string_view account) override {
        GError* error = nullptr;
        // Opening a session proves that a Secret Service answers on the bus.
        SecretService* secret_service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
        if (error != nullptr) g_error_free(error);
        if (secret_service == nullptr) return nullptr;
        return std::make_unique<SecretServiceEntry>(secret_service, service, account);
    }
};

}  // namespace

std::shared_ptr<Keychain> system_keychain() {
    return std::make_shared<SecretServiceKeychain>();
}

}  // namespace kes
