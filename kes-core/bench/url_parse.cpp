// URL parsing throughput over every input of the WPT URL data (each against
// its base, when it has one), ours against libcurl's URL API on the same
// inputs in the same run. Both sides parse the base, resolve the input and
// produce the whole serialisation. Rounds alternate; the fastest round of
// each side counts, which keeps the figures steady on a busy machine.
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "kes/url.h"

namespace {

struct Input {
    std::string input;
    std::optional<std::string> base;
};

std::vector<Input> load_inputs() {
    std::ifstream file(KES_TESTDATA_DIR "/urltestdata.json");
    if (!file) {
        std::fprintf(stderr, "cannot open urltestdata.json\n");
        std::exit(1);
    }
    std::vector<Input> inputs;
    for (const auto& test : nlohmann::json::parse(file)) {
        if (!test.is_object()) continue;
        Input in{test.at("input").get<std::string>(), std::nullopt};
        if (test.at("base").is_string()) in.base = test.at("base").get<std::string>();
        inputs.push_back(std::move(in));
    }
    return inputs;
}

std::size_t run_ours(const std::vector<Input>& inputs) {
    std::size_t bytes = 0;
    for (const auto& in : inputs) {
        std::optional<kes::Url> url;
        if (in.base) {
            url = kes::Url::parse(in.input, std::string_view(*in.base));
        } else {
            url = kes::Url::parse(in.input);
        }
        if (url) bytes += url->href().size();
    }
    return bytes;
}

std::size_t run_curl(const std::vector<Input>& inputs) {
    std::size_t bytes = 0;
    const unsigned flags = CURLU_NON_SUPPORT_SCHEME;
    for (const auto& in : inputs) {
        CURLU* handle = curl_url();
        bool ok = true;
        if (in.base) ok = curl_url_set(handle, CURLUPART_URL, in.base->c_str(), flags) == CURLUE_OK;
        if (ok) ok = curl_url_set(handle, CURLUPART_URL, in.input.c_str(), flags) == CURLUE_OK;
        char* href = nullptr;
        if (ok && curl_url_get(handle, CURLUPART_URL, &href, 0) == CURLUE_OK) {
            bytes += std::char_traits<char>::length(href);
            curl_free(href);
        }
        curl_url_cleanup(handle);
    }
    return bytes;
}

template <class Run>
double seconds_for(Run run, const std::vector<Input>& inputs, int repeats, std::size_t& sink) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i) sink += run(inputs);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const std::vector<Input> inputs = load_inputs();
    constexpr int repeats = 20;
    constexpr int rounds = 15;
    std::size_t sink = 0;
    double ours = 1e9, curl = 1e9;
    sink += run_ours(inputs) + run_curl(inputs);  // warm up
    for (int round = 0; round < rounds; ++round) {
        ours = std::min(ours, seconds_for(run_ours, inputs, repeats, sink));
        curl = std::min(curl, seconds_for(run_curl, inputs, repeats, sink));
    }
    const double per_input = 1e9 * ours / (static_cast<double>(inputs.size()) * repeats);
    const double curl_per_input = 1e9 * curl / (static_cast<double>(inputs.size()) * repeats);
    std::fprintf(stderr, "inputs %zu, ours %.1f ns, curl %.1f ns per input (checksum %zu)\n", inputs.size(),
                 per_input, curl_per_input, sink);
    std::printf("bench url-parse-ratio: %.3f ratio\n", ours / curl);
    std::printf("bench url-parse-ns: %.1f ns\n", per_input);
    return 0;
}
