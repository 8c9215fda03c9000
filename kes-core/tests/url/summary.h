#pragma once
// The conformance run's summary line, printed by main after every test so it
// is the last line of output. Empty when the conformance test did not run.

#include <string>

namespace kes_test {

std::string& wpt_summary();

}  // namespace kes_test
