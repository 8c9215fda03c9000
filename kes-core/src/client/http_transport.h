#pragma once
// The HTTPS transport shared by every copy of a Client. The connection pool is
// a stack of idle libcurl handles, each keeping its own open connections: a
// request borrows one handle (so one thread at a time uses it) and gives it
// back, and the next request reuses its connection. libcurl's shared
// connection cache is avoided because it does not support concurrent threads;
// TLS sessions and DNS answers are shared through a share object with locks.
// Threads: send() may run on any number of threads at once.
// Errors: a request either has an answer, or failed before its headers were
// complete (no answer: refused, name not found, certificate not trusted, time
// limit, or another cause), or broke off while its body was read (interrupted), or
// its body outgrew the settings' cap (too large).

#include <array>
#include <chrono>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <curl/curl.h>

namespace kes {

struct HttpHeader {
    std::string_view name;
    std::string value;
};

struct HttpRequest {
    std::string_view method;
    std::string_view url;
    std::vector<HttpHeader> headers;
    std::optional<std::string> json_body;
};

struct HttpResponse {
    long status = 0;
    std::string content_type;
    std::string content_disposition;  // empty when the answer has none
    std::string body;  // bytes as received
};

// No answer is told apart by its cause where libcurl names one.
enum class HttpFailure { no_answer, refused, name_not_found, untrusted_certificate, timed_out, interrupted, too_large };

struct HttpSettings {
    bool allow_http = false;
    std::string extra_ca_file;
    std::chrono::milliseconds time_limit = std::chrono::seconds(25);
    // A body beyond this is broken off (too_large) instead of growing without bound.
    std::size_t max_body_bytes = std::size_t{64} << 20;
};

// True when `value` can be sent as a header value: no control characters
// other than tab, so nothing can end the header early or inject another.
[[nodiscard]] bool is_sendable_header_value(std::string_view value) noexcept;

class HttpTransport {
public:
    // Null when libcurl cannot be set up.
    [[nodiscard]] static std::shared_ptr<const HttpTransport> create(HttpSettings settings);
    ~HttpTransport();
    HttpTransport(const HttpTransport&) = delete;
    HttpTransport& operator=(const HttpTransport&) = delete;

    [[nodiscard]] std::expected<HttpResponse, HttpFailure> send(const HttpRequest& request) const;

private:
    HttpTransport(HttpSettings settings, CURLSH* share);
    static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self);
    static void unlock(CURL*, curl_lock_data data, void* self);

    [[nodiscard]] CURL* take_handle() const;
    void give_back(CURL* handle) const;

    HttpSettings settings_;
    CURLSH* share_;
    // One lock per kind of shared data, as libcurl asks.
    mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> share_locks_;
    mutable std::mutex handles_mutex_;
    mutable std::vector<CURL*> idle_handles_;
};

}  // namespace kes
