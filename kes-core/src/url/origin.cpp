// Origins: a (scheme, host, port) tuple for http(s), ws(s) and ftp URLs, the
// origin of the inner URL for blob URLs, and opaque ("null") otherwise.
#include "kes/url.h"

namespace kes {
namespace {

bool is_tuple_scheme(std::string_view scheme) noexcept {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

// The URL whose tuple origin `url` has, if any.
std::optional<Url> origin_source(const Url& url) {
    if (is_tuple_scheme(url.scheme())) return url;
    if (url.scheme() == "blob") {
        auto inner = Url::parse(url.pathname());
        if (inner && (inner->scheme() == "http" || inner->scheme() == "https")) return inner;
    }
    return std::nullopt;
}

}  // namespace

bool Url::has_tuple_origin() const { return origin_source(*this).has_value(); }

std::string Url::origin() const {
    if (is_tuple_scheme(scheme())) {
        std::string out(protocol());
        out += "//";
        out += host();
        return out;
    }
    const auto source = origin_source(*this);
    return source ? source->origin() : std::string("null");
}

}  // namespace kes
