// kes: the Kestrum command-line tool. Exit status 0 on success, 1 on failure
// (the reason on standard error), 2 on a wrong command line.

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands/commands.h"
#include "exit_code.h"
#include "kes/build_kind.h"
#include "kes/client.h"

namespace {

// The tool's own keychain item per API URL, apart from the desktop's token.
constexpr const char* cli_keychain_service = "com.kestrum.cli";

int exit_with(kes::cli::ExitCode code) { return static_cast<int>(code); }

}  // namespace

int main(int argc, char** argv) {
    using kes::cli::ExitCode;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && args.front() == "--version") {
        std::cout << "kes " << kes::version << '\n';
        return exit_with(ExitCode::success);
    }
    // An empty credential is a variable left over, not a credential: as if unset,
    // so the keychain's is used and kes logout may end it.
    if (const char* token = std::getenv("KESTRUM_TOKEN"); token != nullptr && *token == '\0') {
        ::unsetenv("KESTRUM_TOKEN");
    }
    const auto call = kes::cli::parse_arguments(args);
    if (!call) {
        std::cerr << "kes: " << call.error() << '\n';
        return exit_with(ExitCode::usage);
    }
    if (call->help) {
        const auto* form = kes::cli::find_command(call->command);
        std::cout << (form ? kes::cli::command_help(*form) : kes::cli::overview_help());
        return exit_with(ExitCode::success);
    }
    if (call->command.empty()) {
        std::cerr << kes::cli::overview_help();
        return exit_with(ExitCode::usage);
    }

    kes::ClientOptions options;
    options.keychain_service = cli_keychain_service;
    auto client = kes::client_from_environment(std::move(options));
    if (!client) {
        std::cerr << "kes: " << client.error() << '\n';
        return exit_with(ExitCode::failure);
    }
    std::error_code no_folder;
    auto folder = std::filesystem::current_path(no_folder);
    const kes::cli::Workspace workspace(*std::move(client));
    const kes::cli::CommandEnvironment env{
        .call = *call,
        .workspace = workspace,
        .folder = no_folder ? std::filesystem::path(".") : std::move(folder),
        .now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()),
        .out = std::cout,
        .err = std::cerr,
    };
    if (auto done = kes::cli::run_command(env); !done) {
        std::cout << std::flush;
        std::cerr << "kes: " << done.error() << '\n';
        return exit_with(ExitCode::failure);
    }
    return exit_with(ExitCode::success);
}
