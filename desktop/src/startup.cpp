/*
 * Turns the command line into a running program, using the client and shell factories it is
 * handed. `run` answers the information flags, parses the options and calls `start`, which builds
 * client, shell, main window, state, dispatcher and observer in that order and returns them as one
 * `Application`. A `StartFailure` carries a failed step back: status 0 marks refused settings,
 * which also get a message window if a shell can be built, while status 1 ends the run with text
 * on standard error. After a successful start, `run` enters the event loop and then ends the
 * process itself.
 */
#include "startup.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <system_error>

#include "commands/commands.h"
#include "kes/build_kind.h"

namespace kes::desktop {

namespace {

// Leaves `exit_status` at its default of 1; `run` reads 0 as refused settings and would build a
// second shell.
StartFailure cannot_run(std::string_view cause) {
    return {"Unable to run the native application: " + std::string(cause)};
}

StartFailure cannot_set_up(std::string_view cause) { return {"Unable to set up the application: " + std::string(cause)}; }

constexpr std::string_view pause_flag = "--observation-pause-ms=";
constexpr long long longest_pause_ms = 30'000;

// 1 to 30,000 whole milliseconds; anything else leaves the normal pause.
std::optional<std::chrono::milliseconds> pause_value(std::string_view text) {
    long long ms = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
    // The end check demands that the whole text is a number: "250" gives 250 ms, while "250ms"
    // stops at the "m" and is refused. Empty text and numbers too large for `long long` arrive as
    // an error.
    if (error != std::errc{} || end != text.data() + text.size() || ms < 1 || ms > longest_pause_ms) return std::nullopt;
    return std::chrono::milliseconds{ms};
}

std::jthread read_keychain_beside(const Client& client) {
    try {
        // The thread holds its own copy of the client, because `start` later moves the original
        // into the shared state. The token is dropped; only the effect of reading it matters.
        return std::jthread([client] { (void)client.token(); });
    } catch (const std::system_error&) {
        // An empty `jthread` has nothing to join, so the `Application` can hold it like a started
        // one.
        return {};
    }
}

}  // namespace

LaunchOptions parse_launch_options(std::span<const char* const> arguments, bool development_build) {
    LaunchOptions options;
    for (std::string_view argument : arguments) {
        if (argument == "--automation") {
            // Outside a development build the flag is recognised but stays false.
            options.automation = development_build;
        } else if (argument == "--bench-first-load") {
            options.bench_first_load = true;
        } else if (argument.starts_with(pause_flag) && development_build) {
            // The last occurrence wins, even a bad one: "=500" followed by "=0" leaves the pause
            // unset.
            options.observation_pause = pause_value(argument.substr(pause_flag.size()));
        }
    }
    return options;
}

Result<std::filesystem::path> store_path_in(const std::optional<std::filesystem::path>& user_data_dir) {
    // An empty path counts as no folder, since joining onto it would give a path relative to the
    // working directory.
    if (!user_data_dir || user_data_dir->empty()) {
        return fail("no per-user data folder");
    }
    return *user_data_dir / bundle_identifier / store_file_name;
}

std::shared_ptr<NativeState> load_native_state(Client client, const std::filesystem::path& store_path) {
    TrackingState tracking;
    tracking.store_path = store_path;
    if (auto loaded = tracking::Tracker::load(store_path)) {
        tracking.tracker = std::move(*loaded);
    } else {
        // Start with an empty tracker and never write the store this run, so the
        // file stays as it is for the user to repair or restore.
        tracking.storage_error = loaded.error();
    }
    return std::make_shared<NativeState>(std::move(client), std::move(tracking));
}

std::expected<std::unique_ptr<Application>, StartFailure> start(const ClientFactory& make_client,
                                                                const ShellFactory& make_shell,
                                                                std::chrono::milliseconds pause) {
    // The workspace client comes first: without it no window opens.
    auto client = make_client();
    if (!client) return std::unexpected(StartFailure{client.error() + "\n" + std::string(settings_hint), 0});

    auto application = std::make_unique<Application>();
    // Must come before the client is moved into the state below. If a later step fails, destroying
    // `application` joins this thread, so the failure is returned only after the read ends.
    application->keychain_read = read_keychain_beside(*client);
    auto shell = make_shell();
    if (!shell) return std::unexpected(cannot_run(shell.error()));
    application->shell = std::move(*shell);
    Shell& platform = *application->shell;
    if (auto opened = platform.open_main_window(); !opened) return std::unexpected(cannot_run(opened.error()));

    // The start-up hook. The event loop has not run yet, so no page can call a
    // command before the state is registered.
    auto store_path = store_path_in(platform.user_data_dir());
    if (!store_path) return std::unexpected(cannot_set_up(store_path.error()));
    application->state = load_native_state(std::move(*client), *store_path);
    // `Services` holds references into the shell and to `application->environment`. They stay
    // valid when `application` is returned, because only the pointer moves and the object keeps
    // its heap address.
    application->dispatcher = std::make_unique<Dispatcher>(
        application->state,
        Services{platform.dialogs(), platform.urls(), platform.windows(), application->environment}, all_commands());
    platform.connect(*application->dispatcher);
    try {
        // Comes last, so the observer's thread starts on a loaded state and no earlier failure has
        // to stop it.
        application->observer = std::make_unique<Observer>(application->state, pause);
    } catch (const std::system_error&) {
        return std::unexpected(cannot_set_up("the background observer could not start"));
    }
    return application;
}

int report_refused_settings(const std::string& message, const ShellFactory& make_shell, std::ostream& err) {
    // Written and flushed before the shell is tried, so the message is out whatever happens to the
    // window.
    err << message << '\n' << std::flush;
    auto shell = make_shell();
    if (!shell) return 0;  // no display: standard error is all there is
    if (!(*shell)->open_message_window(message)) return 0;
    (*shell)->run_event_loop();
    return 0;
}

namespace {

constexpr const char* usage_text =
    "Usage: kestrum [--version] [--help]\n"
    "\n"
    "The Kestrum desktop program: your workspace's interface in a window of its own,\n"
    "with local activity tracking of the Git repositories you approve.\n"
    "\n"
    "Environment:\n"
    "  KESTRUM_API_URL  the workspace's https address\n"
    "  KESTRUM_APP_URL  the address of its pages (sent as the request origin)\n"
    "  KESTRUM_TOKEN    a device token to use instead of the system keychain\n"
    "  KESTRUM_CA_FILE  a certificate authority to trust for the workspace, beside the system's\n"
    "\n"
    "Started from the menu, Kestrum takes these from ~/.config/kestrum/workspace.env,\n"
    "else /etc/kestrum/workspace.env.\n";

// --version and --help answer on standard output without opening a window.
std::optional<int> answer_information_flags(std::span<const char* const> arguments) {
    // The first information flag decides: "--help --version" prints only the usage text.
    for (std::string_view argument : arguments) {
        if (argument == "--version") {
            std::cout << "kestrum " << version << '\n';
            return 0;
        }
        if (argument == "--help" || argument == "-h") {
            std::cout << usage_text;
            return 0;
        }
    }
    return std::nullopt;
}

}  // namespace

int run(int argc, char** argv, PlatformShellFactory make_shell) {
    // With `argc` of 0 the length is 0 rather than -1, which would turn into a huge span size.
    const std::span<const char* const> arguments(argv + 1, argc > 0 ? argc - 1 : 0);
    if (auto answered = answer_information_flags(arguments)) return *answered;
    auto options = parse_launch_options(arguments, dev_build);
    auto application = start(default_client, [&] { return make_shell(argc, argv, options); },
                             options.observation_pause.value_or(observation_pause));
    if (!application) {
        if (application.error().exit_status == 0) {
            return report_refused_settings(application.error().message,
                                           [&] { return make_shell(argc, argv, options); }, std::cerr);
        }
        std::cerr << application.error().message << '\n';
        return application.error().exit_status;
    }
    (*application)->shell->run_event_loop();

    // No shutdown step: the observer and running commands are abandoned with the
    // process, and nothing is saved, since every change was saved when made.
    std::fflush(nullptr);
    // `_Exit` runs no destructors or exit handlers and need not flush C streams, hence the
    // `fflush` before it.
    std::_Exit(0);
}

}  // namespace kes::desktop
