// kes login and kes logout: the CLI credential in the system keychain. The
// credential itself is never printed or logged.

#include <cstdlib>

#include "commands/commands.h"
#include "kes/device_token.h"
#include "terminal.h"

namespace kes::cli {

Result<void> run_login(const CommandEnvironment& env) {
    auto credential = read_credential();
    if (!credential) return std::unexpected(std::move(credential.error()));
    if (!has_device_token_form(*credential)) {
        return fail("That is not a Kestrum credential. Copy the CLI credential from Settings > Developer tools.");
    }
    const auto& client = env.workspace.client();
    if (auto connected = client.connect(*credential); !connected) {
        if (connected.error() == keychain_unavailable_message) {
            return fail(connected.error() + " Without a keychain, set KESTRUM_TOKEN to the credential instead.");
        }
        return connected;
    }
    env.out << "Logged in to " << client.api_url().href() << ". The credential is in the system keychain.\n";
    return {};
}

Result<void> run_logout(const CommandEnvironment& env) {
    const auto& client = env.workspace.client();
    if (std::getenv("KESTRUM_TOKEN") != nullptr) {
        // Signing out would revoke the environment's credential, which is not ours to end.
        if (auto forgotten = client.forget_token(); !forgotten) return forgotten;
        env.out << "Removed the stored credential. KESTRUM_TOKEN is set and stays valid.\n";
        return {};
    }
    if (client.token()) client.send_sign_out();
    if (auto forgotten = client.forget_token(); !forgotten) return forgotten;
    env.out << "Logged out of " << client.api_url().href() << ".\n";
    return {};
}

}  // namespace kes::cli
