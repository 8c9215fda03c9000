#include "git/bounded_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace kes::detail {
namespace {

// How long one wait for data may last before the stop request is checked again.
constexpr int stop_check_interval_ms = 20;

}  // namespace

BoundedRead read_bounded(UniqueFd fd, std::size_t limit, std::stop_token stop) {
    BoundedRead result;
    std::array<char, 64 * 1024> buffer{};
    while (result.bytes.size() < limit) {
        if (stop.stop_requested()) {
            result.read_failed = true;
            break;
        }
        pollfd waiting{fd.get(), POLLIN, 0};
        int ready = ::poll(&waiting, 1, stop_check_interval_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            result.read_failed = true;
            break;
        }
        if (ready == 0) continue;
        if ((waiting.revents & POLLNVAL) != 0) {
            result.read_failed = true;
            break;
        }
        std::size_t wanted = std::min(buffer.size(), limit - result.bytes.size());
        ssize_t n = ::read(fd.get(), buffer.data(), wanted);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            result.read_failed = true;
            break;
        }
        if (n == 0) break;  // end of file: every writer has closed the pipe
        result.bytes.append(buffer.data(), static_cast<std::size_t>(n));
    }
    fd.reset();
    return result;
}

}  // namespace kes::detail
