#pragma once
// The real kestrum-server executable in a child process: started on a free
// loopback port with the options a test gives, killed with SIGKILL at will,
// its standard error kept in a log file the test can read.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_database.h"

namespace kes::server::testing {

// The options that put a server process on the test's database: its URL on
// PostgreSQL, else the SQLite file under `data`. Every process given the same
// ones shares one database.
[[nodiscard]] std::vector<std::string> database_options(const TestDatabase& database, const std::filesystem::path& data);

class ServerProcess {
public:
    // `options`: everything after the program name except --port, which is
    // always 0 so the server picks a free port. `log` receives its standard error.
    ServerProcess(std::filesystem::path log, std::vector<std::string> options);
    ~ServerProcess() { kill(); }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Starts the server and waits for its listening line; false when it never came.
    bool start();
    void kill();

    [[nodiscard]] int port() const { return port_; }
    // What the server has written to its log so far.
    [[nodiscard]] std::string log() const;

private:
    std::filesystem::path log_;
    std::vector<std::string> options_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace kes::server::testing
