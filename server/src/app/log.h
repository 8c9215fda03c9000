#pragma once
// The server log: whole lines to standard error, never interleaved.
// Thread-safe. Callers never pass tokens, cookies or bodies.

#include <mutex>
#include <string>

namespace kes::server {

class Log {
public:
    explicit Log(bool quiet) : quiet_(quiet) {}
    void line(const std::string& text);

private:
    std::mutex mutex_;
    bool quiet_;
};

}  // namespace kes::server
