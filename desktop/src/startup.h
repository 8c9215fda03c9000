#pragma once
// Start-up of the program, the same on every platform: read the command line,
// build the workspace client, let the platform build its shell and main window,
// then the start-up hook: load the store into the shared state, connect the
// command dispatcher to the windows and start the background observer.
//
// Order and failures (each failure's message goes to standard error):
//   client cannot be built        its message and how to fix the settings, also
//                                 in a window of its own where a display is;
//                                 exit status 0, the main window never opens
//   shell or main window fails    "Unable to run the native application: <cause>"; status 1
//   no per-user data folder       "Unable to set up the application: <cause>"; status 1
//   observer thread cannot start  "Unable to set up the application: <cause>"; status 1
//   store cannot be loaded        not a failure: an empty tracker and the run's storage error

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <thread>

#include "dispatcher.h"
#include "kes/client.h"
#include "kes/result.h"
#include "native_state.h"
#include "observer.h"
#include "services.h"
#include "shell.h"

namespace kes::desktop {

inline constexpr const char* bundle_identifier = "com.kestrum.desktop";
inline constexpr const char* store_file_name = "development-activity-v1.json";

// Reads the program's own flags (`arguments` without the program name); others
// are left to the platform's toolkit. --automation and --observation-pause-ms
// count only in the development build kind (`development_build`): WebDriver
// must never drive, and nothing may change the observation pace of, a build
// that users run.
[[nodiscard]] LaunchOptions parse_launch_options(std::span<const char* const> arguments, bool development_build);

// The store path under the platform's per-user data folder. Neither the folder
// nor the file is touched here; the first save creates both.
[[nodiscard]] Result<std::filesystem::path> store_path_in(const std::optional<std::filesystem::path>& user_data_dir);

// Loads the store into a fresh shared state. A store that cannot be loaded
// leaves an empty tracker and becomes the run's storage error.
[[nodiscard]] std::shared_ptr<NativeState> load_native_state(Client client, const std::filesystem::path& store_path);

// Everything start-up made, alive until the process ends. Members are destroyed
// in reverse order: the observer stops and the dispatcher waits for running
// commands before the shell whose services they use goes. Only tests destroy
// one; the program ends inside the event loop without any shutdown step.
struct Application {
    // The keychain's first read, run beside the shell's start (see `start`).
    std::jthread keychain_read;
    std::unique_ptr<Shell> shell;
    ProcessEnvironment environment;
    std::shared_ptr<NativeState> state;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<Observer> observer;
};

struct StartFailure {
    std::string message;  // for standard error
    int exit_status = 1;
};

using ClientFactory = std::function<Result<Client>()>;
using ShellFactory = std::function<Result<std::unique_ptr<Shell>>()>;

// Runs the start-up sequence up to (not including) the event loop; the
// observer pauses `pause` between cycles. The keychain is read once on a
// thread of its own while the shell starts: its first read opens the
// keychain's connection, which costs about as long as the toolkit's start, and
// the page's first request then finds it open. A thread that cannot start
// only loses that head start.
[[nodiscard]] std::expected<std::unique_ptr<Application>, StartFailure> start(
    const ClientFactory& make_client, const ShellFactory& make_shell,
    std::chrono::milliseconds pause = observation_pause);

// How to fix the workspace settings, after the client's own message.
inline constexpr std::string_view settings_hint =
    "Kestrum reads its workspace from KESTRUM_API_URL (an https address), KESTRUM_APP_URL and KESTRUM_CA_FILE. "
    "Started from the menu, it takes them from ~/.config/kestrum/workspace.env (one NAME=value a line), else from "
    "/etc/kestrum/workspace.env. Set them there, then start Kestrum again.";

// The workspace client was refused: `message` goes to `err` and, when the
// shell can be built (a display is there), into a window of its own until the
// user closes it. The exit status: 0, as the settings are not a crash.
[[nodiscard]] int report_refused_settings(const std::string& message, const ShellFactory& make_shell,
                                          std::ostream& err);

using PlatformShellFactory = Result<std::unique_ptr<Shell>> (*)(int argc, char** argv, const LaunchOptions& options);

// The program: starts with `default_client` and the platform's shell, then runs
// the event loop. Returns only when start-up failed (the message is on standard
// error); otherwise the process ends when the event loop ends, abandoning work
// still in progress: every change was saved when it was made.
[[nodiscard]] int run(int argc, char** argv, PlatformShellFactory make_shell);

}  // namespace kes::desktop
