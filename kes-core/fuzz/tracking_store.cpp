// Fuzzes the activity store's reader: any input either fails cleanly or yields
// a tracker that writes out and reads back unchanged, compared with an
// independent JSON parser's view of the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "kes/tracking/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto tracker = kes::tracking::tracker_from_json(text);
    if (!tracker) return 0;
    // Whatever this reader accepts must be JSON to any reader.
    if (!nlohmann::json::accept(text)) std::abort();

    std::string written;
    if (!kes::tracking::append_json(written, *tracker)) std::abort();
    auto again = kes::tracking::tracker_from_json(written);
    if (!again || *again != *tracker) std::abort();
    std::string rewritten;
    if (!kes::tracking::append_json(rewritten, *again) || rewritten != written) std::abort();
    return 0;
}
