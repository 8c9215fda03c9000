/*
 * Checks the lock that guards a shared value: a holder has the value to itself until its scope
 * ends, and an exception that leaves the scope poisons it. From then on, locking answers the text
 * given at construction instead of the value. The tests separate escaping exceptions from handled
 * ones and use threads to check exclusion.
 */
#include "guarded.h"

#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kes::desktop {
namespace {

TEST(Guarded, HolderLeavingNormallyKeepsTheValueUsable) {
    Guarded<int> value("State unavailable", 1);
    {
        auto lock = value.lock();
        ASSERT_TRUE(lock);
        **lock = 2;
    }
    auto again = value.lock();
    ASSERT_TRUE(again);
    EXPECT_EQ(**again, 2);
    EXPECT_FALSE(value.poisoned());
}

TEST(Guarded, EscapingExceptionPoisonsForEveryLaterUser) {
    Guarded<int> value("Activity state unavailable", 0);
    EXPECT_THROW(
        {
            auto lock = value.lock();
            **lock = 5;
            throw std::runtime_error("fault mid-update");
        },
        std::runtime_error);
    EXPECT_TRUE(value.poisoned());
    // Tried twice, because a refused attempt must not clear the poison.
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto lock = value.lock();
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error(), "Activity state unavailable");
    }
}

TEST(Guarded, ExceptionCaughtInsideTheSectionDoesNotPoison) {
    Guarded<int> value("unavailable", 0);
    {
        auto lock = value.lock();
        try {
            throw std::runtime_error("handled");
        } catch (const std::runtime_error&) {
        }
    }
    // A lock taken during unwinding of an outer exception, and released normally, does not poison either.
    try {
        // The destructor runs while the outer exception unwinds, so an exception is already in
        // flight when the lock is taken. Poisoning must therefore depend on one that begins during
        // the hold.
        struct Probe {
            Guarded<int>& value;
            ~Probe() {
                auto lock = value.lock();
                EXPECT_TRUE(lock);
            }
        } probe{value};
        throw std::runtime_error("outer");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(value.poisoned());
}

TEST(Guarded, SectionsExcludeEachOther) {
    Guarded<long> counter("unavailable", 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                // Read and write share one hold. Without exclusion, two threads could read the
                // same value and lose an increment, ending below 4 x 10000 = 40000.
                auto lock = counter.lock();
                **lock = **lock + 1;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(**counter.lock(), 40000);
}

}  // namespace
}  // namespace kes::desktop
