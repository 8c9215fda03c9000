/*
 * Runs the server and the tool as child processes and collects what they write. Both start through
 * spawn, with their standard streams on files in a temporary folder, so no pipe can fill up and
 * block a child. ServerProcess starts its server in the constructor, learns the port from the log
 * and stops it in the destructor; its request method carries the set-up calls. Tool fills in an
 * isolated environment and hands over to run_program, which waits for the exit and reads the files
 * back.
 */
#include "tool_fixture.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

extern char** environ;

namespace kes::testing {
namespace {

// A file that cannot be opened gives empty text, so the log can be polled before the server has
// created it.
std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Copies this process's environment with the changes applied. Names to be changed are left out of
// the copy first, so a new value never stands beside the inherited one and a nullopt simply stays
// out.
std::vector<std::string> environment_with(const std::map<std::string, std::optional<std::string>>& changes) {
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry(*e);
        const auto name = entry.substr(0, entry.find('='));
        if (!changes.contains(name)) entries.push_back(entry);
    }
    for (const auto& [name, value] : changes) {
        if (value) entries.push_back(name + "=" + *value);
    }
    return entries;
}

// Starts `program` with its standard streams on files; returns its process id.
int spawn(const std::string& program, const std::vector<std::string>& args, const std::filesystem::path& folder,
          const std::vector<std::string>& environment, const std::filesystem::path& input,
          const std::filesystem::path& output, const std::filesystem::path& errors) {
    // The child carries these out in the order they are added: the three streams are opened before
    // the folder changes, so relative stream paths still refer to the parent's folder.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());

    // The arrays only borrow the strings' memory, so args and environment must outlive the
    // posix_spawn call. Both need a closing null pointer, and argv starts with the program itself.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number itself, so the result is compared with 0 and errno is
    // not consulted.
    const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(failed, 0) << "cannot start " << program;
    return failed == 0 ? pid : -1;
}

}  // namespace

ToolRun run_program(const std::string& program, const std::vector<std::string>& args, const ToolOptions& options) {
    // Holds the three stream files for this one run, and serves as the working folder when the
    // caller names none. The output is therefore read before the function returns.
    TempDir scratch;
    write_file(scratch / "in", options.input);
    const auto folder = options.folder.empty() ? scratch.path() : options.folder;
    const int pid = spawn(program, args, folder, environment_with(options.environment), scratch / "in",
                          scratch / "out", scratch / "err");
    ToolRun run;
    if (pid < 0) return run;
    int status = 0;
    // A signal can interrupt the wait; without the retry, status would be read before the child
    // had ended.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal is reported as a shell does it: signal 9 gives 137.
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = read_all(scratch / "out");
    run.err = read_all(scratch / "err");
    return run;
}

// Returns once the server listens, so a test can send requests straight away. On failure the test
// is marked failed and port_ stays 0.
ServerProcess::ServerProcess() {
    std::filesystem::create_directories(dir_ / "data");
    write_file(dir_ / "in", "");
    // Port 0 lets the system pick a free port, so several tests can run side by side.
    pid_ = spawn(KES_SERVER_BIN,
                 {"--listen", "127.0.0.1", "--port", "0", "--data", (dir_ / "data").string(), "--demo", "--quiet"},
                 dir_.path(), environment_with({}), dir_ / "in", dir_ / "out", dir_ / "log");
    // The server names its port in its first log line once it listens.
    const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        std::smatch match;
        // The whole log is read again on each pass.
        const auto log = read_all(dir_ / "log");
        if (std::regex_search(log, match, listening)) {
            port_ = std::stoi(match[1]);
            return;
        }
        int status = 0;
        // Notices a server that exits early instead of waiting out the 30 seconds. This call also
        // reaps it, so pid_ is cleared to keep the destructor from signalling a process id that
        // may since belong to another.
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ADD_FAILURE() << "kestrum-server did not start: " << read_all(dir_ / "log");
}

ServerProcess::~ServerProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    // Waiting here keeps the server from still using dir_, which is destroyed only after this body
    // has run.
    int status = 0;
    ::waitpid(pid_, &status, 0);
}

ServerProcess::Answer ServerProcess::request(const std::string& method, const std::string& path,
                                             const std::string& token, const Json& body) {
    httplib::Client http("127.0.0.1", port_);
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    // A null body is sent as no text at all, not as the JSON word null.
    const std::string text = body.is_null() ? "" : body.dump();
    httplib::Result result = method == "GET"      ? http.Get(path, headers)
                             : method == "POST"   ? http.Post(path, headers, text, "application/json")
                             : method == "PUT"    ? http.Put(path, headers, text, "application/json")
                             : method == "PATCH"  ? http.Patch(path, headers, text, "application/json")
                                                  : http.Delete(path, headers, text, "application/json");
    Answer answer;
    // No answer means the connection itself failed; a refusal such as 401 is an ordinary answer
    // whose status the test can check.
    if (!result) {
        ADD_FAILURE() << method << " " << path << " got no answer";
        return answer;
    }
    answer.status = result->status;
    // A body that is empty or not JSON becomes null here instead of throwing.
    answer.body = Json::parse(result->body, nullptr, false);
    if (answer.body.is_discarded()) answer.body = nullptr;
    return answer;
}

std::string ServerProcess::demo_token() {
    auto signed_in = request("POST", "/api/demo/sign-in", "", Json::object());
    EXPECT_EQ(signed_in.status, 200);
    return signed_in.body.value("token", "");
}

// Takes the desktop token because the new device is created on behalf of that session.
std::string ServerProcess::cli_credential(const std::string& desktop_token) {
    auto created = request("POST", "/api/v1/devices", desktop_token, {{"name", "My Git CLI"}, {"kind", "cli"}});
    EXPECT_EQ(created.status, 201);
    return created.body.value("token", "");
}

Json ServerProcess::snapshot(const std::string& token) {
    // Starts from the UTC day: on 2026-09-10 the request runs from 2026-09-09 to 2026-09-12.
    const auto today = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
    const auto date = [](std::chrono::sys_days day) {
        const std::chrono::year_month_day ymd{day};
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()));
        return std::string(text);
    };
    // The day is the workspace's own, not UTC's; a day either side holds now in any zone.
    auto answer = request("GET",
                          "/api/v1/snapshot?from=" + date(today - std::chrono::days(1)) +
                              "&to=" + date(today + std::chrono::days(2)),
                          token);
    EXPECT_EQ(answer.status, 200);
    return answer.body;
}

// try_emplace adds a value only where the test gave none, so a test can override each default. The
// options are a copy, so the caller's stay as they were.
ToolRun Tool::operator()(const std::vector<std::string>& args, ToolOptions options) const {
    auto& env = options.environment;
    env.try_emplace("KESTRUM_API_URL", api_url_);
    // With no token the variable is removed rather than left empty, so one set in the developer's
    // shell cannot reach the tool.
    env.try_emplace("KESTRUM_TOKEN", token_.empty() ? std::nullopt : std::optional<std::string>(token_));
    // No display and no D-Bus session unless a test hands one in.
    env.try_emplace("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kes-test-bus");
    env.try_emplace("DISPLAY", std::nullopt);
    env.try_emplace("WAYLAND_DISPLAY", std::nullopt);
    return run_program(KES_TOOL_BIN, args, options);
}

std::vector<Json> active_projects(const Json& snapshot) {
    std::vector<Json> projects;
    // Keeps the snapshot's order. at() throws when a member is missing, so a changed snapshot
    // shape ends the test instead of giving an empty list.
    for (const auto& p : snapshot.at("projects")) {
        if (p.at("status") == "active") projects.push_back(p);
    }
    return projects;
}

}  // namespace kes::testing
