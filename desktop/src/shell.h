#pragma once
// The platform's window shell, as start-up sees it: the one thing a platform
// layer provides. It creates and finds the windows, shows the native dialogs,
// opens URLs and runs the event loop; everything else (arguments, client, store,
// dispatcher, observer) is wired by the portable start-up in startup.h.
//
// Threads: the Shell's own operations run on the main thread, before and while
// its event loop runs; the services it hands out keep their own contracts
// (services.h) and marshal onto the main loop themselves.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kes/result.h"
#include "services.h"

namespace kes::desktop {

class Dispatcher;

// What the command line asks of this run.
struct LaunchOptions {
    bool automation = false;        // --automation: WebDriver may drive the windows
    bool bench_first_load = false;  // --bench-first-load: print when the main page has loaded, then quit
    // --observation-pause-ms=N: observe every N milliseconds instead of every
    // 30 seconds, so end-to-end tests need not wait for real cycles.
    std::optional<std::chrono::milliseconds> observation_pause;
};

class Shell {
public:
    virtual ~Shell() = default;

    // Creates the main window on the built-in user interface; its page starts
    // loading. The error is the cause, for the fatal start-up message.
    [[nodiscard]] virtual Result<void> open_main_window() = 0;
    // Instead of the main window, when no workspace client could be built: a
    // window that shows `message` (what is wrong and how to fix it) until the
    // user closes it.
    [[nodiscard]] virtual Result<void> open_message_window(const std::string& message) = 0;
    // The platform's per-user data folder; empty when it has none.
    [[nodiscard]] virtual std::optional<std::filesystem::path> user_data_dir() const = 0;

    [[nodiscard]] virtual Dialogs& dialogs() = 0;
    [[nodiscard]] virtual UrlOpener& urls() = 0;
    [[nodiscard]] virtual Windows& windows() = 0;

    // From now on the windows hand their pages' calls to `dispatcher`, which
    // outlives the event loop. Calls arriving before are refused.
    virtual void connect(Dispatcher& dispatcher) = 0;
    // Runs the event loop until it ends (the last window closed).
    virtual void run_event_loop() = 0;
};

// Builds the window shell of the platform being built (ShellGtk.cpp here; CMake
// picks the file). `argc`/`argv` are the program's, for the toolkit's own
// options. The error is the cause, for the fatal start-up message.
[[nodiscard]] Result<std::unique_ptr<Shell>> make_platform_shell(int argc, char** argv, const LaunchOptions& options);

}  // namespace kes::desktop
