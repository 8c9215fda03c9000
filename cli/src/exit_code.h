#pragma once
// The tool's exit statuses, which scripts rely on.

namespace kes::cli {

enum class ExitCode : int {
    success = 0,
    failure = 1,  // the message (often the server's) went to standard error
    usage = 2,    // the command line was wrong; the hint went to standard error
};

}  // namespace kes::cli
