/*
 * Turns a raw request target into a decoded path and a parameter map, and backs the lookups and
 * setters that handlers use. The query is split on its separators first and decoded afterwards, so
 * an encoded "&" or "=" stays part of a name or value. A lookup returns a copy, and an absent name
 * reads the same as an empty value.
 */
#include "http/message.h"

#include <algorithm>

namespace kes::server {
namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent-decodes; in a query '+' stands for a space. A '%' not followed by two
// hex digits is kept as it is.
std::string decode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Both digits must exist, so a trailing "%4" is kept as text. "%41" gives 4 * 16 + 1 = 65,
        // "A", and the skip keeps its digits from being read again. Output is not decoded a second
        // time: "%2541" ends as "%41".
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(plus_is_space && c == '+' ? ' ' : c);
    }
    return out;
}

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                        [](char x, char y) { return lower(x) < lower(y); });
}

std::string HttpRequest::get_header_value(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
}

std::string HttpRequest::get_param_value(const std::string& name) const {
    const auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

void HttpResponse::set_header(const std::string& name, std::string value) { headers.emplace_back(name, std::move(value)); }

// Replaces the body but appends the header, so a second call leaves two Content-Type lines.
void HttpResponse::set_content(std::string content, const std::string& content_type) {
    body = std::move(content);
    set_header("Content-Type", content_type);
}

bool parse_target(const std::string& target, std::string& path, std::multimap<std::string, std::string>& params) {
    // A refused target leaves `path` and `params` as they were.
    if (target.empty() || target.front() != '/') return false;
    const auto question = target.find('?');
    // Without a "?", `question` is npos and substr takes the whole target.
    path = decode(std::string_view(target).substr(0, question), false);
    params.clear();
    if (question == std::string::npos) return true;
    std::string_view query = std::string_view(target).substr(question + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto pair = query.substr(0, amp);
        if (!pair.empty()) {
            // "a=1&&b&c=x=y" gives a="1", b="" and c="x=y": only the first "=" splits, and the
            // empty pair is skipped. A repeated name keeps an entry for each value.
            const auto eq = pair.find('=');
            params.emplace(decode(pair.substr(0, eq), true),
                           eq == std::string_view::npos ? std::string() : decode(pair.substr(eq + 1), true));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return true;
}

}  // namespace kes::server
