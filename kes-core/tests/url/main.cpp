/*
 * Runs the registered tests, then prints the line left in the shared wpt_summary string and
 * returns the tests' result code.
 */
#include <gtest/gtest.h>

#include <iostream>

#include "summary.h"

namespace kes_test {

std::string& wpt_summary() {
    static std::string line;
    return line;
}

}  // namespace kes_test

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (!kes_test::wpt_summary().empty()) std::cout << kes_test::wpt_summary() << std::endl;
    return rc;
}
