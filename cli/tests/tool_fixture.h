#pragma once
// The real tool against the real server: a kestrum-server process with the
// demo workspace on an ephemeral loopback port and a temporary data folder, a
// small HTTP client for setting up and checking what the server holds, and a
// runner of the kes executable with chosen input, folder and environment.

#include <httplib.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "temp_dir.h"

namespace kes::testing {

using Json = nlohmann::json;

struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

struct ToolOptions {
    std::string input{};                  // standard input (never a terminal)
    std::filesystem::path folder{};       // working folder; empty: a scratch folder
    std::map<std::string, std::optional<std::string>> environment{};  // set, or unset with nullopt
};

// Runs `program` with `args`, standard input from `options.input`, and waits.
ToolRun run_program(const std::string& program, const std::vector<std::string>& args, const ToolOptions& options);

class ServerProcess {
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string api_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // JSON requests with a bearer token; the status and the parsed body (null when none).
    struct Answer {
        int status = 0;
        Json body;
    };
    Answer request(const std::string& method, const std::string& path, const std::string& token,
                   const Json& body = nullptr);

    // A new demo workspace's desktop token, and a CLI credential made with it
    // through the devices route, as Settings > Developer tools does.
    std::string demo_token();
    std::string cli_credential(const std::string& desktop_token);
    // The workspace's snapshot of the days around today (now, in any workspace zone).
    Json snapshot(const std::string& token);

private:
    TempDir dir_;
    int pid_ = -1;
    int port_ = 0;
};

// Runs `kes` with the server's address and `token` as KESTRUM_TOKEN (when not
// empty), no display and no D-Bus session.
class Tool {
public:
    Tool(const ServerProcess& server, std::string token) : api_url_(server.api_url()), token_(std::move(token)) {}
    Tool(std::string api_url, std::string token) : api_url_(std::move(api_url)), token_(std::move(token)) {}

    ToolRun operator()(const std::vector<std::string>& args, ToolOptions options = {}) const;

private:
    std::string api_url_;
    std::string token_;
};

// The active projects of a snapshot, by id.
std::vector<Json> active_projects(const Json& snapshot);

}  // namespace kes::testing
