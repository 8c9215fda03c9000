// Url: parsing entry points, serialisation of a parsed record into the href
// with component offsets, and the accessors that read those offsets.
#include "kes/url.h"

#include <charconv>

#include "url/parser.h"

namespace kes {

using url_detail::UrlRecord;

// Converts between Url and the parser's types: build() turns a record into an href with offsets,
// and view() turns a Url back into the parts that serve as a base.
class UrlBuilder {
public:
    static Url build(const UrlRecord& record) {
        Url url;
        std::string& href = url.href_;
        // The extra 16 covers the delimiters and a port, which take at most 13 characters.
        href.reserve(record.scheme.size() + record.username.size() + record.password.size() +
                     (record.host ? record.host->size() : 0) + record.path.size() +
                     (record.query ? record.query->size() : 0) + (record.fragment ? record.fragment->size() : 0) + 16);
        href += record.scheme;
        url.scheme_end_ = offset(href);
        href += ':';
        if (record.special) url.flags_ |= Url::special;
        if (record.host) {
            url.flags_ |= Url::host_present;
            href += "//";
            url.username_start_ = offset(href);
            url.username_end_ = url.username_start_;
            // A password alone is enough, giving ":p@" with an empty username.
            if (!record.username.empty() || !record.password.empty()) {
                href += record.username;
                url.username_end_ = offset(href);
                if (!record.password.empty()) {
                    href += ':';
                    href += record.password;
                }
                href += '@';
            }
            url.host_start_ = offset(href);
            href += *record.host;
            url.host_end_ = offset(href);
            if (record.port) {
                url.flags_ |= Url::port_present;
                url.port_value_ = *record.port;
                char digits[8];
                // A 16-bit number has at most 5 digits, so the conversion cannot run out of room.
                const auto end = std::to_chars(digits, digits + sizeof digits, *record.port).ptr;
                href += ':';
                href.append(digits, end);
            }
            url.port_end_ = offset(href);
        } else {
            // Without a host these offsets coincide, so the accessors return empty views.
            url.username_start_ = url.username_end_ = url.host_start_ = url.host_end_ = url.port_end_ = offset(href);
            // "/." keeps a path that starts with an empty segment from reading as an authority.
            if (!record.opaque_path && record.path.starts_with("//")) href += "/.";
        }
        if (record.opaque_path) url.flags_ |= Url::opaque_path;
        // Taken after the "/." above, which is therefore not part of pathname().
        url.path_start_ = offset(href);
        href += record.path;
        if (record.query) {
            // Points at the '?' itself. An empty query still sets it, which keeps "x?" distinct
            // from "x".
            url.query_start_ = offset(href);
            href += '?';
            href += *record.query;
        }
        if (record.fragment) {
            url.fragment_start_ = offset(href);
            href += '#';
            href += *record.fragment;
        }
        return url;
    }

    // The views point into the href of `url`, which must stay alive and unchanged while the result
    // is used.
    static url_detail::BaseView view(const Url& url) {
        url_detail::BaseView base;
        base.scheme = url.scheme();
        base.username = url.username();
        base.password = url.password();
        // hostname() is empty both for an empty host and for none, so the flag has to tell them
        // apart.
        if (url.has_host()) base.host = url.hostname();
        base.port = url.port_number();
        base.path = url.pathname();
        base.opaque_path = url.has_opaque_path();
        if (url.has_query()) base.query = url.query();
        return base;
    }

private:
    // The narrowing relies on the input limit in Url::parse.
    static std::uint32_t offset(const std::string& href) { return static_cast<std::uint32_t>(href.size()); }
};

std::optional<Url> Url::parse(std::string_view input, const Url* base) {
    // Offsets are 32-bit and escaping can triple a part; nothing near this
    // size is a URL anyone means.
    if (input.size() > max_input_size) return std::nullopt;
    std::optional<UrlRecord> record;
    if (base != nullptr) {
        // Needed only during the call below, as the record holds copies.
        const url_detail::BaseView view = UrlBuilder::view(*base);
        record = url_detail::basic_parse(input, &view);
    } else {
        record = url_detail::basic_parse(input, nullptr);
    }
    if (!record) return std::nullopt;
    return UrlBuilder::build(*record);
}

std::optional<Url> Url::parse(std::string_view input, std::string_view base) {
    const auto base_url = parse(base);
    // A bad base fails the call even when `input` is absolute and would not need it.
    if (!base_url) return std::nullopt;
    return parse(input, &*base_url);
}

std::string_view Url::scheme() const noexcept { return std::string_view(href_).substr(0, scheme_end_); }
std::string_view Url::protocol() const noexcept { return std::string_view(href_).substr(0, scheme_end_ + 1); }

std::string_view Url::username() const noexcept {
    return std::string_view(href_).substr(username_start_, username_end_ - username_start_);
}

std::string_view Url::password() const noexcept {
    if (username_end_ + 1 >= host_start_ || href_[username_end_] != ':') return {};
    return std::string_view(href_).substr(username_end_ + 1, host_start_ - 1 - (username_end_ + 1));
}

// Includes ":port" when there is one; hostname() stops before it.
std::string_view Url::host() const noexcept { return std::string_view(href_).substr(host_start_, port_end_ - host_start_); }
std::string_view Url::hostname() const noexcept { return std::string_view(href_).substr(host_start_, host_end_ - host_start_); }

std::string_view Url::port() const noexcept {
    // Equal offsets mean no port; otherwise the 1 skips the colon.
    if (port_end_ == host_end_) return {};
    return std::string_view(href_).substr(host_end_ + 1, port_end_ - host_end_ - 1);
}

std::string_view Url::pathname() const noexcept {
    // The path ends at whichever comes first of query, fragment and end of href.
    const std::uint32_t end = query_start_ != absent ? query_start_
                              : fragment_start_ != absent ? fragment_start_
                                                          : static_cast<std::uint32_t>(href_.size());
    return std::string_view(href_).substr(path_start_, end - path_start_);
}

std::string_view Url::query() const noexcept {
    if (query_start_ == absent) return {};
    const std::uint32_t end = fragment_start_ != absent ? fragment_start_ : static_cast<std::uint32_t>(href_.size());
    return std::string_view(href_).substr(query_start_ + 1, end - query_start_ - 1);
}

std::string_view Url::fragment() const noexcept {
    if (fragment_start_ == absent) return {};
    return std::string_view(href_).substr(fragment_start_ + 1);
}

// Includes the '?', but is empty for a bare one, although has_query() is true then.
std::string_view Url::search() const noexcept {
    const std::string_view q = query();
    return q.empty() ? std::string_view{} : std::string_view(href_).substr(query_start_, q.size() + 1);
}

// Likewise empty for a bare '#'.
std::string_view Url::hash() const noexcept {
    const std::string_view f = fragment();
    return f.empty() ? std::string_view{} : std::string_view(href_).substr(fragment_start_);
}

bool Url::is_special() const noexcept { return (flags_ & special) != 0; }
bool Url::has_host() const noexcept { return (flags_ & host_present) != 0; }
bool Url::has_opaque_path() const noexcept { return (flags_ & opaque_path) != 0; }
bool Url::has_query() const noexcept { return query_start_ != absent; }
bool Url::has_fragment() const noexcept { return fragment_start_ != absent; }

// Relies on the flag, since 0 is a valid port and cannot stand for none.
std::optional<std::uint16_t> Url::port_number() const noexcept {
    if ((flags_ & port_present) == 0) return std::nullopt;
    return port_value_;
}

}  // namespace kes
