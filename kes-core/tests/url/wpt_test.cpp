// Runs the Web Platform Tests' URL parsing data against Url.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "kes/url.h"
#include "summary.h"

namespace {

using nlohmann::json;

// Cases not yet passing, each with its reason. They count as skipped; a listed
// case that passes fails the test so the list only shrinks.
struct KnownFailure {
    const char* input;
    const char* base;  // nullptr when the case has no base
    const char* reason;
};
const std::vector<KnownFailure> known_failures = {
};

// Both input and base must match, since the data can repeat an input with different bases. A
// nullptr base matches only a JSON null. The returned pointer leads into known_failures, which is
// never changed.
const KnownFailure* find_known_failure(const std::string& input, const json& base) {
    for (const auto& known : known_failures) {
        const bool same_base = known.base == nullptr ? base.is_null() : (base.is_string() && base.get<std::string>() == known.base);
        if (input == known.input && same_base) return &known;
    }
    return nullptr;
}

// Returns "" when the case passes, else what differed.
std::string run_case(const json& test) {
    const std::string input = test.at("input").get<std::string>();
    const json& base_text = test.at("base");
    std::optional<kes::Url> base;
    if (!base_text.is_null()) {
        base = kes::Url::parse(base_text.get<std::string>());
    }
    // Tells a base that was given but did not parse from a case that has no base, as both leave
    // the optional empty.
    const bool base_failed = !base_text.is_null() && !base;
    std::optional<kes::Url> url;
    // With a failed base the input is not parsed at all and url stays empty, which satisfies a
    // case that expects failure.
    if (!base_failed) url = kes::Url::parse(input, base ? &*base : nullptr);

    if (test.value("failure", false)) {
        return url ? "parsed but must fail: " + url->href() : "";
    }
    if (base_failed) return "base failed to parse";
    if (!url) return "failed to parse";

    std::ostringstream diff;
    // Compares only the keys a case contains, so a case without "origin" is not judged on it.
    // Differences are collected instead of stopping at the first, so one message shows them all.
    const auto check = [&](const char* key, std::string_view actual) {
        if (!test.contains(key)) return;
        const std::string expected = test.at(key).get<std::string>();
        if (expected != actual) diff << key << ": expected \"" << expected << "\", got \"" << actual << "\"; ";
    };
    check("href", url->href());
    check("protocol", url->protocol());
    check("username", url->username());
    check("password", url->password());
    check("host", url->host());
    check("hostname", url->hostname());
    check("port", url->port());
    check("pathname", url->pathname());
    check("search", url->search());
    check("hash", url->hash());
    check("origin", url->origin());
    return diff.str();
}

TEST(WptUrl, EveryCaseOfTheConformanceData) {
    std::ifstream file(KES_TESTDATA_DIR "/urltestdata.json");
    ASSERT_TRUE(file) << "cannot open urltestdata.json";
    const json data = json::parse(file);

    int passed = 0, failed = 0, skipped = 0;
    for (const json& test : data) {
        // Entries that are not objects are left out of the three counts.
        if (!test.is_object()) continue;  // section comments
        const std::string input = test.at("input").get<std::string>();
        const std::string where = "input \"" + input + "\" base " + test.at("base").dump();
        const std::string problem = run_case(test);
        // The lookup comes after the case has run, so a listed case that has started to pass can
        // be reported. A listed case counts as skipped either way.
        if (const KnownFailure* known = find_known_failure(input, test.at("base"))) {
            ++skipped;
            EXPECT_FALSE(problem.empty()) << where << " now passes; remove it from known_failures";
            (void)known;
            continue;
        }
        if (problem.empty()) {
            ++passed;
        } else {
            ++failed;
            // Records the failure without leaving the loop, so the remaining cases still run and
            // are counted.
            ADD_FAILURE() << where << ": " << problem;
        }
    }
    // Hands the counts to main, which prints them after the run. If the data file cannot be
    // opened, the test ends before this point and the line stays empty.
    kes_test::wpt_summary() = "wpt-url: " + std::to_string(passed) + " passed, " + std::to_string(failed) +
                              " failed, " + std::to_string(skipped) + " skipped";
}

}  // namespace
