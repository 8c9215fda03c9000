// Start-up on a fake window shell: the order of its steps, each failure's
// message and exit status, and a started program answering commands.

#include "startup.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <sstream>

#include "call.h"
#include "fakes.h"
#include "no_new_threads.h"
#include "temp_dir.h"

namespace kes::desktop {
namespace {

using namespace testing;

// Appends each start-up call to a log that the fixture owns, so the log can still be read after a
// failed start-up has dropped the shell. The window, dialog and browser parts are fakes, so no
// display is needed.
class FakeShell final : public Shell {
public:
    std::optional<std::filesystem::path> data_dir;
    // When set, the main window fails with this text. The step is logged before the check, so a
    // failed step still shows up in the log.
    std::optional<std::string> main_window_fails;
    std::vector<std::string>& steps;
    // Borrowed and null until connect() runs; a test compares it with the dispatcher the
    // application owns.
    Dispatcher* connected = nullptr;

    explicit FakeShell(std::vector<std::string>& log) : steps(log) {}

    Result<void> open_main_window() override {
        steps.emplace_back("main window");
        if (main_window_fails) return fail(*main_window_fails);
        return {};
    }
    Result<void> open_message_window(const std::string& message) override {
        steps.emplace_back("message window: " + message);
        return {};
    }
    // Can log although it is const, because `steps` is a reference: the constness of the shell
    // does not extend to the vector.
    std::optional<std::filesystem::path> user_data_dir() const override {
        steps.emplace_back("data folder");
        return data_dir;
    }
    Dialogs& dialogs() override { return dialogs_; }
    UrlOpener& urls() override { return urls_; }
    Windows& windows() override { return windows_; }
    void connect(Dispatcher& dispatcher) override {
        steps.emplace_back("connect");
        connected = &dispatcher;
    }
    // Returns at once, so a test that gets as far as the event loop does not hang.
    void run_event_loop() override { steps.emplace_back("event loop"); }

private:
    FakeDialogs dialogs_;
    FakeUrlOpener urls_;
    FakeWindows windows_;
};

// Holds the inputs of a start-up run and its log. The factories in launch() read these members
// when they run, so a test changes them before launching. The leading :: is needed because plain
// `testing` means kes::desktop::testing here.
class Startup : public ::testing::Test {
public:  // the failure table arranges its cases through a reference
    kes::testing::TempDir temp;
    std::vector<std::string> steps;
    Result<Client> client = offline_client();
    std::optional<std::string> shell_fails;
    std::optional<std::string> main_window_fails;
    // Must stay below `temp`, since members are initialised in declaration order and this one is
    // built from it.
    std::optional<std::filesystem::path> data_dir = temp / "data";
    // Borrowed from the factory in launch(), which gives the ownership away. Use it only while a
    // successfully started application is alive.
    FakeShell* shell = nullptr;

    auto launch() {
        // The client is returned as a copy, so the fixture's own stays usable for a further
        // launch.
        return start([this] { steps.emplace_back("client"); return client; },
                     [this]() -> Result<std::unique_ptr<Shell>> {
                         steps.emplace_back("shell");
                         if (shell_fails) return fail(*shell_fails);
                         auto made = std::make_unique<FakeShell>(steps);
                         made->data_dir = data_dir;
                         made->main_window_fails = main_window_fails;
                         // Taken before the return, which moves the pointer out of `made` and
                         // converts it to the base type.
                         shell = made.get();
                         return made;
                     });
    }
};

TEST_F(Startup, RunsItsStepsInOrderAndAnswersCommandsThroughTheShell) {
    auto application = launch();
    ASSERT_TRUE(application) << application.error().message;
    EXPECT_EQ(steps, (std::vector<std::string>{"client", "shell", "main window", "data folder", "connect"}));

    auto& state = *(*application)->state;
    auto store = temp / "data" / "com.kestrum.desktop" / "development-activity-v1.json";
    // The lock is a temporary that ends with the statement, so it is free again before the command
    // below runs.
    EXPECT_EQ((*state.tracking.lock())->store_path, store);
    EXPECT_FALSE((*state.tracking.lock())->storage_error);
    ASSERT_EQ(shell->connected, (*application)->dispatcher.get());
    // No workspace is active right after start-up, so "A" is refused. Getting this text back shows
    // that the dispatcher given to the shell reaches the real command.
    EXPECT_EQ(call(*shell->connected, "tracking_state", {{"workspaceId", "A"}}).error(),
              "Open your authenticated workspace before viewing local activity.");
    EXPECT_TRUE((*application)->observer);
    EXPECT_FALSE(std::filesystem::exists(temp / "data" / "com.kestrum.desktop"));  // the first save creates it
}

// A keychain whose first open waits for the shell to be built: start-up would
// stall here if it read the keychain before building the shell instead of
// beside it.
class KeychainWaitingForShell final : public Keychain {
public:
    std::promise<void> shell_built;
    std::atomic<int> opened = 0;
    std::atomic<bool> saw_shell_built = false;

    std::unique_ptr<KeychainEntry> open(std::string_view, std::string_view) override {
        // Only the first open waits, as `opened++` yields the old value, 0. The limit of ten
        // seconds turns a wrong order into a false flag and a failed check instead of a test that
        // never ends.
        if (opened++ == 0) saw_shell_built = shell_built_.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        return nullptr;
    }

private:
    // Needs `shell_built` declared above it, and takes its future here once, as a promise gives
    // out its future a single time.
    std::shared_future<void> shell_built_ = shell_built.get_future().share();
};

TEST_F(Startup, ReadsTheKeychainBesideTheShellsStart) {
    auto keychain = std::make_shared<KeychainWaitingForShell>();
    ClientOptions options;
    options.keychain = keychain;
    // Start-up calls this factory before the shell's. If the keychain were read to the end in
    // between, the first open would wait its full ten seconds, because the promise is only kept in
    // the second factory.
    auto application = start([&] { return Client::create("https://127.0.0.1:9", "http://localhost:1420", options); },
                             [&]() -> Result<std::unique_ptr<Shell>> {
                                 auto made = std::make_unique<FakeShell>(steps);
                                 made->data_dir = data_dir;
                                 // Signalled once the shell exists. A second call would throw, so
                                 // this factory may run only once for each keychain.
                                 keychain->shell_built.set_value();
                                 return made;
                             });
    ASSERT_TRUE(application) << application.error().message;
    application->reset();  // waits for the keychain read
    EXPECT_EQ(keychain->opened, 1);
    EXPECT_TRUE(keychain->saw_shell_built);
}

TEST_F(Startup, AStoreThatCannotBeLoadedIsTheRunsStorageErrorNotAFailure) {
    auto store = temp / "data" / "com.kestrum.desktop" / "development-activity-v1.json";
    // Cut-off JSON at the path start-up derives from the data folder, so that loading finds a file
    // and fails on its content.
    kes::testing::write_file(store, "{ broken");
    auto application = launch();
    ASSERT_TRUE(application) << application.error().message;
    EXPECT_TRUE((*(*application)->state->tracking.lock())->storage_error);
}

TEST_F(Startup, EachFailureStopsAtItsStepWithItsMessage) {
    // `arrange` breaks one input, and `steps` is the whole log expected, ending with the step that
    // fails. In the "data folder" row the folder is unset, so the log stops there and "connect" is
    // missing. Refused settings exit with 0, the other failures with 1.
    struct Case {
        std::string name;
        std::function<void(Startup&)> arrange;
        std::string message;
        int exit_status;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"client", [](Startup& s) { s.client = fail("Invalid API URL"); },
         "Invalid API URL\n" + std::string(settings_hint), 0, {"client"}},
        {"shell", [](Startup& s) { s.shell_fails = "cannot open the display"; },
         "Unable to run the native application: cannot open the display", 1, {"client", "shell"}},
        {"main window", [](Startup& s) { s.main_window_fails = "the main window could not be created"; },
         "Unable to run the native application: the main window could not be created", 1,
         {"client", "shell", "main window"}},
        {"data folder", [](Startup& s) { s.data_dir.reset(); },
         "Unable to set up the application: no per-user data folder", 1,
         {"client", "shell", "main window", "data folder"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so each input goes back to its working value first.
        // Otherwise the shell failure of the second row would also stop the third before its main
        // window.
        client = offline_client();
        shell_fails.reset();
        main_window_fails.reset();
        data_dir = temp / "data";
        steps.clear();
        c.arrange(*this);

        auto application = launch();
        ASSERT_FALSE(application);
        EXPECT_EQ(application.error().message, c.message);
        EXPECT_EQ(application.error().exit_status, c.exit_status);
        EXPECT_EQ(steps, c.steps);
    }
}

TEST_F(Startup, RefusedSettingsAreShownInAWindowAndOnStandardError) {
    client = fail("Invalid API URL");
    auto application = launch();
    ASSERT_FALSE(application);
    const auto& message = application.error().message;
    std::ostringstream err;
    // Drops the "client" step of the launch above, so the log holds only what the report does.
    steps.clear();
    auto made = [this]() -> Result<std::unique_ptr<Shell>> {
        steps.emplace_back("shell");
        return std::make_unique<FakeShell>(steps);
    };
    // The status is 0 here and also below, where no window can be shown, matching the exit status
    // of the "client" row above.
    EXPECT_EQ(report_refused_settings(message, made, err), 0);
    EXPECT_EQ(err.str(), message + "\n");
    EXPECT_EQ(steps, (std::vector<std::string>{"shell", "message window: " + message, "event loop"}));

    // Without a display the message is only on standard error.
    std::ostringstream err_alone;
    EXPECT_EQ(report_refused_settings(message, [] { return Result<std::unique_ptr<Shell>>(fail("no display")); },
                                      err_alone),
              0);
    EXPECT_EQ(err_alone.str(), message + "\n");
}

TEST_F(Startup, AnObserverThatCannotStartIsASetUpFailure) {
    // Declared before the launch so that it covers all of it; the default stack size is restored
    // when the test's scope ends.
    testing::NoNewThreads no_threads;
    auto application = launch();
    ASSERT_FALSE(application);
    EXPECT_EQ(application.error().message, "Unable to set up the application: the background observer could not start");
    EXPECT_EQ(application.error().exit_status, 1);
}

TEST(LaunchOptions, OnlyTheDevelopmentBuildHonoursAutomation) {
    struct Case {
        std::vector<const char*> arguments;
        bool development_build;
        bool automation, bench_first_load;
    };
    // The third and fourth rows show the difference: a release build drops --automation but keeps
    // --bench-first-load. Options meant for others, such as --display=:1, are passed over, and a
    // match needs the exact case and both dashes.
    const Case cases[] = {
        {{}, true, false, false},
        {{"--automation"}, true, true, false},
        {{"--automation"}, false, false, false},
        {{"--bench-first-load", "--display=:1"}, false, false, true},
        {{"--gtk-debug=all", "--automation", "--bench-first-load"}, true, true, true},
        {{"--Automation", "automation"}, true, false, false},
    };
    for (const auto& c : cases) {
        auto options = parse_launch_options(c.arguments, c.development_build);
        EXPECT_EQ(options.automation, c.automation) << c.arguments.size();
        EXPECT_EQ(options.bench_first_load, c.bench_first_load) << c.arguments.size();
    }
}

TEST(LaunchOptions, OnlyTheDevelopmentBuildShortensTheObservationPause) {
    using std::chrono::milliseconds;
    struct Case {
        const char* argument;
        bool development_build;
        std::optional<milliseconds> pause;
    };
    // Accepted values run from 1 to 30000, both included. Anything else gives no pause at all
    // instead of the nearest limit: 30001 is not cut to 30000, and "1s" is not read as 1.
    const Case cases[] = {
        {"--observation-pause-ms=1000", true, milliseconds{1000}},
        {"--observation-pause-ms=1000", false, std::nullopt},
        {"--observation-pause-ms=1", true, milliseconds{1}},
        {"--observation-pause-ms=30000", true, milliseconds{30000}},
        {"--observation-pause-ms=30001", true, std::nullopt},
        {"--observation-pause-ms=0", true, std::nullopt},
        {"--observation-pause-ms=-5", true, std::nullopt},
        {"--observation-pause-ms=1s", true, std::nullopt},
        {"--observation-pause-ms=", true, std::nullopt},
        {"--observation-pause-ms", true, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::vector<const char*> arguments{c.argument};
        EXPECT_EQ(parse_launch_options(arguments, c.development_build).observation_pause, c.pause) << c.argument;
    }
}

}  // namespace
}  // namespace kes::desktop
