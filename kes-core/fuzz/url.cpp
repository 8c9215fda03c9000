// Fuzzes the URL parser: arbitrary bytes alone and against a base (the text
// before the first newline). Every accessor is read, and the serialisation
// must parse back to itself, as the URL standard guarantees.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "kes/url.h"

namespace {

// Calls abort directly rather than using assert, so the checks also hold in builds that define
// NDEBUG, and the fuzzer sees a crash for the input.
void require(bool condition) {
    if (!condition) std::abort();
}

void check(const kes::Url& url) {
    std::size_t total = 0;
    for (const std::string_view part : {url.scheme(), url.protocol(), url.username(), url.password(), url.host(),
                                        url.hostname(), url.port(), url.pathname(), url.search(), url.hash(),
                                        url.query(), url.fragment()}) {
        total += part.size();
    }
    // Twelve parts are summed and none should be longer than the whole text, so a wrong length in
    // an accessor can show up here.
    require(total <= url.href().size() * 12);
    // The protocol is the scheme plus its colon: "https" has 5 characters, "https:" has 6.
    require(url.protocol().size() == url.scheme().size() + 1);
    require(url.href().starts_with(url.protocol()));
    require(url.port().empty() == !url.port_number().has_value());
    // One direction only: a URL that has a host may still show an empty hostname.
    require(url.has_host() || url.hostname().empty());
    require(!url.has_opaque_path() || !url.has_host());
    const std::string origin = url.origin();
    require(origin == "null" || url.has_tuple_origin());

    // Parsed without a base, so the serialisation has to stand on its own.
    const auto again = kes::Url::parse(url.href());
    require(again.has_value());
    require(again->href() == url.href());
    require(again->pathname() == url.pathname());
    require(again->host() == url.host());
    require(again->origin() == origin);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto url = kes::Url::parse(bytes)) check(*url);

    const std::size_t newline = bytes.find('\n');
    if (newline != std::string_view::npos) {
        if (const auto base = kes::Url::parse(bytes.substr(0, newline))) {
            check(*base);
            if (const auto url = kes::Url::parse(bytes.substr(newline + 1), &*base)) check(*url);
        }
    }
    return 0;
}
