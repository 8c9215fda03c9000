#pragma once
// A command layer on a real store file in a temporary folder, with fake dialogs
// and windows.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "call.h"
#include "commands/commands.h"
#include "fakes.h"
#include "kes/tracking/vocabulary.h"
#include "startup.h"
#include "temp_dir.h"

namespace kes::desktop::testing {

inline std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline tracking::Repository repository(std::string id, std::string workspace) {
    tracking::Repository r;
    r.id = std::move(id);
    r.workspace_id = std::move(workspace);
    r.identity = "github.com/kestrum/" + r.id;
    r.name = r.id;
    r.path = "/nowhere/" + r.id;
    r.branch = "main";
    r.mode = "manual";
    r.file_id = "file-" + r.id;
    return r;
}

inline tracking::Session session(std::string id, std::string repository_id, std::string_view state = "active") {
    tracking::Session s;
    s.id = std::move(id);
    s.repository_id = std::move(repository_id);
    s.branch = "main";
    s.started_at = 1'700'000'000;
    s.ended_at = 1'700'000'600;
    s.inferred_seconds = 600;
    s.state = state;
    s.event(s.started_at, tracking::kind::started, tracking::detail::started);
    return s;
}

class CommandFixture : public ::testing::Test {
protected:
    kes::testing::TempDir temp;
    std::filesystem::path store = temp / "data" / "com.kestrum.desktop" / "development-activity-v1.json";
    FakeDialogs dialogs;
    FakeUrlOpener urls;
    FakeWindows windows;
    FakeEnvironment environment;
    std::shared_ptr<NativeState> state;
    std::unique_ptr<Dispatcher> dispatcher;

    // A client whose server is never reached; fixtures with a server override it.
    virtual Client make_client() { return offline_client(); }

    // Loads the store (as start-up does) and builds the dispatcher.
    void start() {
        dispatcher.reset();
        state = load_native_state(make_client(), store);
        dispatcher = std::make_unique<Dispatcher>(state, Services{dialogs, urls, windows, environment}, all_commands());
    }

    void SetUp() override { start(); }

    Answer run(std::string_view name, Json arguments = Json::object()) { return call(*dispatcher, name, std::move(arguments)); }

    // Direct access for arranging a case; the lock is released at the end of the statement.
    TrackingState& tracking() { return **state->tracking.lock(); }
    // Runs `f` with the tracking lock held (needed while the observer runs).
    template <class F>
    auto inspect(F f) {
        auto lock = state->tracking.lock();
        return f(**lock);
    }
    void activate(const std::string& workspace) {
        inspect([&](TrackingState& t) { t.active_workspace = workspace; });
    }
};

}  // namespace kes::desktop::testing
