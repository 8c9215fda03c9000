/*
 * Raises glibc's malloc thresholds for the process; elsewhere the function does nothing.
 */
#include "app/allocator.h"

#include <malloc.h>

namespace kes::server {

void keep_reply_memory() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 4 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
#endif
}

}  // namespace kes::server
