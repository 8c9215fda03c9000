#pragma once
// One HTTP request as the application sees it, and the reply it fills in.
// The transport (http_server) builds the request from the wire and writes the
// reply back; the pipeline and handlers only read and fill these.

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kes::server {

// Header names compare without regard to case.
struct CaseInsensitiveLess {
    bool operator()(std::string_view a, std::string_view b) const;
};

struct HttpRequest {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // the target's path, percent-decoded
    std::multimap<std::string, std::string, CaseInsensitiveLess> headers;
    std::multimap<std::string, std::string> params;  // the query, decoded
    std::string body;
    // The client's address: the peer, or the forwarded client behind a trusted proxy.
    std::string remote_addr;

    // The first value of a header or query parameter; empty when absent.
    [[nodiscard]] std::string get_header_value(const std::string& name) const;
    [[nodiscard]] std::string get_param_value(const std::string& name) const;
    [[nodiscard]] bool has_header(const std::string& name) const { return headers.contains(name); }
};

struct HttpResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // Adds a header line (a name may repeat, as Set-Cookie does).
    void set_header(const std::string& name, std::string value);
    void set_content(std::string content, const std::string& content_type);
};

// Splits a request target into its decoded path and query parameters.
// False for a target that is not a path (absolute or authority form, "*").
[[nodiscard]] bool parse_target(const std::string& target, std::string& path,
                                std::multimap<std::string, std::string>& params);

}  // namespace kes::server
