#pragma once
// Reads a child's output pipe to its end on a reader thread, keeping at most a
// fixed number of bytes. Closing the pipe early makes a writer that is still
// writing fail on a broken pipe.

#include <cstddef>
#include <stop_token>
#include <string>

#include "git/unique_fd.h"

namespace kes::detail {

struct BoundedRead {
    std::string bytes;         // at most the limit
    bool read_failed = false;  // a read error, or stopped before the end
};

// Reads `fd` until end of file, `limit` bytes, or a stop request (noticed within
// a few tens of milliseconds), then closes it. Throws only std::bad_alloc.
[[nodiscard]] BoundedRead read_bounded(UniqueFd fd, std::size_t limit, std::stop_token stop);

}  // namespace kes::detail
