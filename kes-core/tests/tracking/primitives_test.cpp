/*
 * Checks the small helpers for identifiers, elapsed time and text limits at their edge values.
 */
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "kes/tracking/primitives.h"

namespace kes::tracking {
namespace {

TEST(Identifiers, AreDistinctCanonicalVersion4Uuids) {
    // Fixes the version digit to 4 and the variant digit to 8, 9, a or b.
    const std::regex canonical("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        auto id = new_id();
        EXPECT_TRUE(std::regex_match(id, canonical)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(Elapsed, SaturatesAtZero) {
    EXPECT_EQ(elapsed(10, 40), 30u);
    // An end before the start gives zero instead of wrapping around.
    EXPECT_EQ(elapsed(40, 10), 0u);
    EXPECT_EQ(elapsed(UINT64_MAX, 0), 0u);
    EXPECT_EQ(elapsed(0, UINT64_MAX), UINT64_MAX);
    EXPECT_GT(now(), 1'600'000'000u);
}

TEST(Text, LimitsCountCharacters) {
    // Each accented letter takes two bytes, so two characters are three bytes.
    EXPECT_EQ(first_chars("\xC3\xA9t\xC3\xA9", 2), "\xC3\xA9t");
    EXPECT_EQ(first_chars(std::string(130, 'x'), 120).size(), 120u);
}

}  // namespace
}  // namespace kes::tracking
