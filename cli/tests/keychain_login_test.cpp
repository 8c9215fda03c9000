// kes login and kes logout with a real Secret Service (a throwaway GNOME
// keyring in a private D-Bus session, see CMakeLists.txt), and without one.

#include <gtest/gtest.h>

#include <cstdlib>

#include "kes/client.h"
#include "tool_fixture.h"

namespace kes::testing {
namespace {

// Reads the token for one keychain service through a client in the test's own process, not through
// the tool. KESTRUM_TOKEN must be unset in this process, or the answer might not come from the
// keychain.
std::optional<std::string> stored_token(const std::string& api_url, std::string service) {
    ClientOptions options;
    options.keychain_service = std::move(service);
    auto client = Client::create(api_url, "http://localhost:1420", std::move(options));
    EXPECT_TRUE(client) << client.error();
    return client ? client->token() : std::nullopt;
}

TEST(KeychainLogin, LoginFromStandardInputKeepsTheCredentialForLaterCommands) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(bus != nullptr && std::getenv("KES_PRIVATE_KEYRING") != nullptr) << "run inside the private keyring";
    ::unsetenv("KESTRUM_TOKEN");
    ServerProcess server;
    const auto desktop = server.demo_token();
    const auto credential = server.cli_credential(desktop);
    const Tool kes(server, "");
    const auto on_bus = [&](std::string input = "") {
        return ToolOptions{.input = std::move(input), .folder = {}, .environment = {{"DBUS_SESSION_BUS_ADDRESS", bus}}};
    };

    auto before = kes({"projects"}, on_bus());
    EXPECT_EQ(before.exit_code, 1);
    EXPECT_NE(before.err.find("Not logged in."), std::string::npos);

    auto login = kes({"login"}, on_bus(credential + "\n"));
    ASSERT_EQ(login.exit_code, 0) << login.err;
    EXPECT_EQ(login.out, "Logged in to " + server.api_url() + "/. The credential is in the system keychain.\n");
    EXPECT_EQ(login.err.find(credential), std::string::npos);
    // Its own item: the desktop's token for the same address is a different one.
    EXPECT_EQ(stored_token(server.api_url(), "com.kestrum.cli"), credential);
    EXPECT_EQ(stored_token(server.api_url(), "com.kestrum.desktop"), std::nullopt);

    auto projects = kes({"projects", "--json"}, on_bus());
    ASSERT_EQ(projects.exit_code, 0) << projects.err;
    EXPECT_FALSE(Json::parse(projects.out).empty());

    struct Case {
        std::string input;
        std::string message;
    };
    for (const auto& [input, message] : {
             Case{"ks_not-a-real-credential", "kes: This CLI credential is invalid, expired, or revoked.\n"},
             Case{"hello", "kes: That is not a Kestrum credential. Copy the CLI credential from Settings > Developer tools.\n"},
             Case{"  \n", "kes: No credential was given. Paste it at the prompt, or pipe it to kes login.\n"},
         }) {
        auto refused = kes({"login"}, on_bus(input));
        EXPECT_EQ(refused.exit_code, 1) << input;
        EXPECT_EQ(refused.err, message);
    }
    EXPECT_EQ(stored_token(server.api_url(), "com.kestrum.cli"), credential) << "a refused login keeps the last one";

    auto logout = kes({"logout"}, on_bus());
    ASSERT_EQ(logout.exit_code, 0) << logout.err;
    EXPECT_EQ(stored_token(server.api_url(), "com.kestrum.cli"), std::nullopt);
    EXPECT_EQ(server.request("GET", "/api/session", credential).status, 401) << "logout revokes the credential";
    EXPECT_EQ(kes({"projects"}, on_bus()).exit_code, 1);
    EXPECT_EQ(kes({"logout"}, on_bus()).exit_code, 0) << "logging out twice is fine";

    // A workspace that went away: the local credential still goes, and kes says
    // that the workspace may still accept it.
    std::string gone_url;
    {
        ServerProcess gone;
        gone_url = gone.api_url();
        const Tool on_gone(gone, "");
        ASSERT_EQ(on_gone({"login"}, on_bus(gone.cli_credential(gone.demo_token()) + "\n")).exit_code, 0);
    }
    auto offline = Tool(gone_url, "")({"logout"}, on_bus());
    EXPECT_EQ(offline.exit_code, 1);
    EXPECT_EQ(offline.err, "kes: Removed the local CLI credential, but the workspace did not confirm its revocation, "
                           "so it may still be valid. Cannot reach the workspace at " + gone_url +
                               "/: connection refused (is the server running?). Revoke it under Settings > Developer "
                               "tools > Connected devices.\n");
    EXPECT_EQ(stored_token(gone_url, "com.kestrum.cli"), std::nullopt);
}

TEST(NoKeychain, LoginSaysWhatToInstallAndKestrumTokenStillWorks) {
    ServerProcess server;
    const auto credential = server.cli_credential(server.demo_token());

    // No bus is passed here, so Tool's unreachable default address stands in for a machine without
    // a keychain.
    auto login = Tool(server, "")({"login"}, {.input = credential});
    EXPECT_EQ(login.exit_code, 1);
    EXPECT_EQ(login.err, "kes: " + std::string(keychain_unavailable_message) +
                             " Without a keychain, set KESTRUM_TOKEN to the credential instead.\n");

    // The same lack of a keychain, but the token now arrives through KESTRUM_TOKEN.
    auto status = Tool(server, credential)({"status"});
    EXPECT_EQ(status.exit_code, 0) << status.err;
    EXPECT_TRUE(status.out.starts_with("Running  ")) << status.out;  // the demo workspace's timer
}

}  // namespace
}  // namespace kes::testing
