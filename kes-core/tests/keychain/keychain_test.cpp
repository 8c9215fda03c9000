// The device token in the system keychain: the real Secret Service (a
// throwaway GNOME keyring in a private D-Bus session, started by the test
// command), and the answers when no Secret Service is reachable.

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "kes/client.h"

namespace {

using kes::Client;

bool environment_says(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && std::string(value) == "1";
}

Client make(std::string_view api_url) {
    kes::ClientOptions options;
    options.keychain = kes::system_keychain();
    auto made = Client::create(api_url, "https://app.example", options);
    EXPECT_TRUE(made) << made.error();
    return *std::move(made);
}

class SecretService : public ::testing::Test {
protected:
    void SetUp() override {
        // Only inside the private session: never the keychain of whoever runs this.
        if (!environment_says("KES_PRIVATE_KEYRING")) GTEST_SKIP() << "needs the private keyring launcher";
        ::unsetenv("KESTRUM_TOKEN");
    }
};

TEST_F(SecretService, SavesReadsReplacesAndForgets) {
    auto c = make("https://workspace.example");
    ASSERT_TRUE(c.forget_token());  // nothing stored yet: still success
    EXPECT_TRUE(c.entry());
    EXPECT_EQ(c.token(), std::nullopt);

    ASSERT_TRUE(c.save_token("ks_first"));
    EXPECT_EQ(c.token(), "ks_first");
    ASSERT_TRUE(c.save_token("ks_second \xE2\x9C\x93"));
    EXPECT_EQ(c.token(), "ks_second \xE2\x9C\x93");

    ASSERT_TRUE(c.forget_token());
    EXPECT_EQ(c.token(), std::nullopt);
    ASSERT_TRUE(c.forget_token());
}

TEST_F(SecretService, EachApiUrlKeepsItsOwnToken) {
    auto a = make("https://a.example");
    auto b = make("https://b.example:8443/base");
    auto a_again = make("HTTPS://A.EXAMPLE/");  // same serialisation, same item
    ASSERT_TRUE(a.save_token("ks_a"));
    EXPECT_EQ(b.token(), std::nullopt);
    ASSERT_TRUE(b.save_token("ks_b"));
    EXPECT_EQ(a.token(), "ks_a");
    EXPECT_EQ(a_again.token(), "ks_a");
    EXPECT_EQ(b.token(), "ks_b");

    ASSERT_TRUE(a_again.forget_token());
    EXPECT_EQ(a.token(), std::nullopt);
    EXPECT_EQ(b.token(), "ks_b");
    ASSERT_TRUE(b.forget_token());
}

TEST_F(SecretService, EnvironmentTokenOverridesReadingOnly) {
    auto c = make("https://env.example");
    ASSERT_TRUE(c.save_token("ks_stored"));
    ::setenv("KESTRUM_TOKEN", "ks_environment", 1);
    EXPECT_EQ(c.token(), "ks_environment");
    ASSERT_TRUE(c.forget_token());  // still deletes the item
    EXPECT_EQ(c.token(), "ks_environment");
    ::unsetenv("KESTRUM_TOKEN");
    EXPECT_EQ(c.token(), std::nullopt);
}

class NoSecretService : public ::testing::Test {
protected:
    void SetUp() override {
        if (!environment_says("KES_EXPECT_NO_KEYCHAIN")) GTEST_SKIP() << "needs a session without a Secret Service";
        ::unsetenv("KESTRUM_TOKEN");
    }
};

TEST_F(NoSecretService, OperationsAnswerWithTheirMessages) {
    auto c = make("https://workspace.example");
    const std::string unavailable(kes::keychain_unavailable_message);
    auto entry = c.entry();
    ASSERT_FALSE(entry);
    EXPECT_EQ(entry.error(), unavailable);
    EXPECT_EQ(c.save_token("ks_abc"), kes::fail(unavailable));
    EXPECT_EQ(c.forget_token(), kes::fail(unavailable));
    EXPECT_EQ(c.token(), std::nullopt);
}

}  // namespace
