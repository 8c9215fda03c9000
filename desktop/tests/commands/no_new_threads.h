#pragma once
// While a NoNewThreads lives, no new thread of this process can start: the
// default thread stack is made larger than the address space, so creating a
// thread fails for real, as it does when the system runs out of threads or
// memory. Threads already running are not affected.

#include <pthread.h>

#include <cstddef>

namespace kes::desktop::testing {

class NoNewThreads {
public:
    NoNewThreads() {
        pthread_getattr_default_np(&saved_);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t{1} << 50);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~NoNewThreads() {
        pthread_setattr_default_np(&saved_);
        pthread_attr_destroy(&saved_);
    }
    NoNewThreads(const NoNewThreads&) = delete;
    NoNewThreads& operator=(const NoNewThreads&) = delete;

private:
    pthread_attr_t saved_;
};

}  // namespace kes::desktop::testing
