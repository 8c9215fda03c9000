/*
 * Holds one lock across text, newline and flush; quiet mode returns before taking it.
 */
#include "app/log.h"

#include <cstdio>

namespace kes::server {

void Log::line(const std::string& text) {
    if (quiet_) return;
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

}  // namespace kes::server
