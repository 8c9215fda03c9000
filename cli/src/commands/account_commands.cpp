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
    // Why the workspace is out of reach, which the credential check alone cannot tell.
    if (auto reached = env.workspace.check_reachable(); !reached) return reached;
    if (auto connected = client.connect(*credential); !connected) {
        if (connected.error() == keychain_unavailable_message) {
            return fail(connected.error() + " Without a keychain, set KESTRUM_TOKEN to the credential instead.");
        }
        // The tool's credential has one name wherever the user meets it.
        if (connected.error() == refused_token_message) {
            return fail("This CLI credential is invalid, expired, or revoked.");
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
    // The local credential goes whatever the workspace says, so a device can
    // always be disconnected; what the workspace could not confirm is said.
    Result<void> revoked;
    if (client.token()) revoked = env.workspace.revoke_credential();
    if (auto forgotten = client.forget_token(); !forgotten) return forgotten;
    if (!revoked) {
        return fail("Removed the local CLI credential, but the workspace did not confirm its revocation, so it may "
                    "still be valid. " + revoked.error() + " Revoke it under Settings > Developer tools > Connected "
                    "devices.");
    }
    env.out << "Logged out of " << client.api_url().href() << ".\n";
    return {};
}

}  // namespace kes::cli
