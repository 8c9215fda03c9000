#pragma once
// The URL standard's basic URL parser (without state override): a state
// machine over the input that fills a UrlRecord, or fails. Pure.

#include <optional>
#include <string_view>

#include "url/record.h"

namespace kes::url_detail {

// The parts of a base URL the parser reads, as views into the base's serialisation.
struct BaseView {
    std::string_view scheme;
    std::string_view username;
    std::string_view password;
    std::optional<std::string_view> host;
    std::optional<std::uint16_t> port;
    std::string_view path;
    bool opaque_path = false;
    std::optional<std::string_view> query;
};

[[nodiscard]] std::optional<UrlRecord> basic_parse(std::string_view input, const BaseView* base);

}  // namespace kes::url_detail
