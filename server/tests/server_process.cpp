/*
 * Runs the server executable as a child process, finds its port by polling the log that receives
 * its standard error, and ends it with SIGKILL. The methods share pid_, which is above zero while
 * there is a child to reap and -1 otherwise. Each start first kills the earlier child, so one
 * object can restart the server with the same options. The port is meaningful only after start has
 * returned true.
 */
#include "server_process.h"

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

extern char** environ;

namespace kes::server::testing {

std::vector<std::string> database_options(const TestDatabase& database, const std::filesystem::path& data) {
    std::vector<std::string> options = {"--data", data.string()};
    if (database.url()) {
        options.emplace_back("--database");
        options.push_back(*database.url());
    }
    return options;
}

ServerProcess::ServerProcess(std::filesystem::path log, std::vector<std::string> options)
    : log_(std::move(log)), options_(std::move(options)) {}

// The file is opened anew on each call, so the text includes what was written since the last one.
// A file that can't be opened gives an empty string.
std::string ServerProcess::log() const {
    std::ifstream in(log_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool ServerProcess::start() {
    kill();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // Truncating matters on a restart: an old listening line would be matched at once and give the
    // former port.
    posix_spawn_file_actions_addopen(&actions, 2, log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = KES_SERVER_BINARY;
    std::vector<std::string> args = {program, "--port", "0"};
    args.insert(args.end(), options_.begin(), options_.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change or grow until the spawn
    // is done.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        pid_ = -1;
        return false;
    }
    const std::regex listening("listening on http://127\\.0\\.0\\.1:([0-9]+)");
    // The line comes within moments; the server's own log is read until it does.
    // A busy machine can take a while, so the bound is a generous time, not a count.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::smatch m;
        const auto text = log();
        if (std::regex_search(text, m, listening)) {
            port_ = std::stoi(m[1]);
            return true;
        }
        int status = 0;
        // A child that died early is reaped here. Clearing pid_ keeps kill from signalling a
        // number the system may have given to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // On a timeout pid_ stays set, so the destructor or the next start still ends the child.
    return false;
}

void ServerProcess::kill() {
    // Passing -1 to the system's kill would signal every process the user may signal.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Blocks until the child is gone, so its files and port are released before a restart.
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

}  // namespace kes::server::testing
