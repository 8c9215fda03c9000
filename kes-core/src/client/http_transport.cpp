/*
 * Runs each HTTP request on a borrowed libcurl handle and turns the outcome into a response or an
 * HttpFailure. send() builds the header list, takes a handle, sets its options afresh, performs
 * the transfer and gives the handle back. Meanwhile libcurl calls on_header and on_body, which
 * record into an Exchange on send()'s stack; its flags later decide which failure is reported.
 * Idle handles and shared libcurl data have separate locks, and no lock of the pool is held during
 * a transfer.
 */
#include "http_transport.h"

#include <charconv>

namespace kes {
namespace {

constexpr const char* user_agent = "Kestrum/0.1 native";
// Idle handles kept beyond this are closed with their connections.
constexpr std::size_t max_idle_handles = 16;

// What the callbacks learn during one transfer. The flags are needed because libcurl's result code
// alone does not tell an oversized body from another write error, or a lost answer from a broken
// one.
struct Exchange {
    HttpResponse response;
    std::size_t max_body_bytes = 0;
    long last_status = 0;
    bool headers_complete = false;
    bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    const std::size_t bytes = size * count;
    // Compares with the room left, which cannot wrap because the stored body never exceeds the
    // cap. With a cap of 100 and 90 bytes held, 10 more fit, while 11 end the transfer and none of
    // them is stored.
    if (bytes > exchange->max_body_bytes - exchange->response.body.size()) {
        exchange->too_large = true;
        return 0;  // libcurl ends the transfer
    }
    exchange->response.body.append(data, bytes);
    return bytes;
}

// Notes when the final (non-1xx) header block has ended, which separates "no
// answer" from "answer broken off".
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* exchange = static_cast<Exchange*>(user);
    std::string_view line(data, size * count);
    // Every header block opens with its own status line, so a 100 followed by a 200 leaves 200 as
    // the last status.
    if (line.starts_with("HTTP/")) {
        auto space = line.find(' ');
        long status = 0;
        // In "HTTP/1.1 200 OK" the space is at index 8 and the digits at 9 to 11, so at least 12
        // bytes are needed. A shorter line leaves the status at 0.
        if (space != std::string_view::npos && line.size() >= space + 4)
            std::from_chars(line.data() + space + 1, line.data() + space + 4, status);
        exchange->last_status = status;
    } else if (line == "\r\n" || line == "\n") {
        if (exchange->last_status >= 200) exchange->headers_complete = true;
    }
    return size * count;
}

// Applies only when the headers never completed. A time limit that strikes during the body is
// reported as interrupted instead.
HttpFailure no_answer_cause(CURLcode result) {
    switch (result) {
        case CURLE_COULDNT_CONNECT: return HttpFailure::refused;
        case CURLE_COULDNT_RESOLVE_HOST: return HttpFailure::name_not_found;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CACERT_BADFILE: return HttpFailure::untrusted_certificate;
        case CURLE_OPERATION_TIMEDOUT: return HttpFailure::timed_out;
        default: return HttpFailure::no_answer;
    }
}

struct SlistFree {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistFree>;

// On failure curl_slist_append leaves the old list untouched, and the caller's HeaderList still
// owns it. On success it returns the head, usually the same pointer, so ownership is released
// before reset(), which would otherwise free the list just extended.
bool append_line(HeaderList& list, const std::string& line) {
    curl_slist* grown = curl_slist_append(list.get(), line.c_str());
    if (grown == nullptr) return false;
    (void)list.release();
    list.reset(grown);
    return true;
}

bool append_header(HeaderList& list, std::string_view name, std::string_view value) {
    // "Name;" is libcurl's way to send a header with an empty value.
    std::string line(name);
    // An empty Origin becomes "Origin;", since libcurl takes "Origin:" as an order to leave the
    // header out.
    line += value.empty() ? ";" : ": ";
    line += value;
    return append_line(list, line);
}

}  // namespace

std::shared_ptr<const HttpTransport> HttpTransport::create(HttpSettings settings) {
    // Thread-safe in this libcurl; repeated calls are counted and cheap.
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    CURLSH* share = curl_share_init();
    if (share == nullptr) return nullptr;
    // From here the transport owns the share, so the early return below releases it through the
    // destructor.
    std::shared_ptr<HttpTransport> transport(new HttpTransport(std::move(settings), share));
    // The callbacks get the transport's raw address as user data. It stays valid because the
    // object lives on the heap, cannot be copied and cleans up the share before its own mutexes
    // go.
    bool ok = curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &HttpTransport::lock) == CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &HttpTransport::unlock) == CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_USERDATA, transport.get()) == CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK &&
              curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK;
    if (!ok) return nullptr;
    return transport;
}

HttpTransport::HttpTransport(HttpSettings settings, CURLSH* share) : settings_(std::move(settings)), share_(share) {}

HttpTransport::~HttpTransport() {
    // Handles first: a share cannot be cleaned up while handles use it.
    for (CURL* handle : idle_handles_) curl_easy_cleanup(handle);
    curl_share_cleanup(share_);
    curl_global_cleanup();
}

// The mutex is picked by the kind of data, so a thread using DNS answers does not hold up one
// using TLS sessions.
void HttpTransport::lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    static_cast<const HttpTransport*>(self)->share_locks_[static_cast<std::size_t>(data)].lock();
}

void HttpTransport::unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<const HttpTransport*>(self)->share_locks_[static_cast<std::size_t>(data)].unlock();
}

// Prefers the handle returned last. A new one is created outside the lock, and the result is null
// when libcurl cannot make one.
CURL* HttpTransport::take_handle() const {
    {
        std::lock_guard lock(handles_mutex_);
        if (!idle_handles_.empty()) {
            CURL* handle = idle_handles_.back();
            idle_handles_.pop_back();
            return handle;
        }
    }
    return curl_easy_init();
}

void HttpTransport::give_back(CURL* handle) const {
    {
        std::lock_guard lock(handles_mutex_);
        if (idle_handles_.size() < max_idle_handles) {
            idle_handles_.push_back(handle);
            return;
        }
    }
    curl_easy_cleanup(handle);
}

std::expected<HttpResponse, HttpFailure> HttpTransport::send(const HttpRequest& request) const {
    HeaderList headers;
    for (const auto& header : request.headers) {
        if (!is_sendable_header_value(header.value)) return std::unexpected(HttpFailure::no_answer);
        if (!append_header(headers, header.name, header.value)) return std::unexpected(HttpFailure::no_answer);
    }
    // Methods that normally carry a body say "Content-Length: 0" when they have
    // none, so servers do not wait for one.
    const bool empty_body = !request.json_body &&
                            (request.method == "POST" || request.method == "PUT" || request.method == "PATCH");
    if (request.json_body) {
        // No "Expect: 100-continue" round trip for large bodies.
        if (!append_header(headers, "Content-Type", "application/json") || !append_line(headers, "Expect:"))
            return std::unexpected(HttpFailure::no_answer);
    } else if (empty_body) {
        // libcurl would otherwise label the empty body as form data.
        if (!append_line(headers, "Content-Type:")) return std::unexpected(HttpFailure::no_answer);
    }

    // Everything above may return early without a handle to give back; from here on, each path
    // that has one reaches give_back().
    CURL* handle = take_handle();
    if (handle == nullptr) return std::unexpected(HttpFailure::no_answer);
    // Back to defaults; the handle's open connections survive for reuse.
    curl_easy_reset(handle);

    // libcurl wants null-terminated text, which a string_view does not promise.
    const std::string url(request.url);
    const std::string method(request.method);
    Exchange exchange;
    exchange.max_body_bytes = settings_.max_body_bytes;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (request.json_body) {
        // The explicit size lets libcurl send the body without looking for a terminator. libcurl
        // does not copy the data, so the request must stay alive until the transfer ends.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.json_body->size()));
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.json_body->data());
    } else if (empty_body) {
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t{0});
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, "");
    }
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent);
    // The limit covers the whole transfer, reading the body included, not just connecting.
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.time_limit.count()));
    // Keeps libcurl from using signals for its timeouts, which would not work with several
    // threads.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // A redirect comes back as an ordinary 3xx answer, so the Authorization header is not carried
    // on to another address.
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, settings_.allow_http ? "http,https" : "https");
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host being contacted.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.extra_ca_file.empty()) curl_easy_setopt(handle, CURLOPT_CAINFO, settings_.extra_ca_file.c_str());
    curl_easy_setopt(handle, CURLOPT_SHARE, share_);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &exchange);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &exchange);

    CURLcode result = curl_easy_perform(handle);
    if (result == CURLE_OK) {
        curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &exchange.response.status);
        const char* content_type = nullptr;
        // The text belongs to the handle, so it is copied before the handle goes back to the pool
        // and another thread can reset it.
        if (curl_easy_getinfo(handle, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type != nullptr)
            exchange.response.content_type = content_type;
        curl_header* disposition = nullptr;
        // Index 0 takes the first such header, and -1 means the last request made on the handle.
        if (curl_easy_header(handle, "Content-Disposition", 0, CURLH_HEADER, -1, &disposition) == CURLHE_OK)
            exchange.response.content_disposition = disposition->value;
    }
    // The header list and the body belong to this call: drop the handle's
    // pointers to them before it goes back to the pool.
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    give_back(handle);

    // Must come before the check of result: the refused write also gives an error code after
    // complete headers, and would be reported as interrupted.
    if (exchange.too_large) return std::unexpected(HttpFailure::too_large);
    if (result != CURLE_OK)
        return std::unexpected(exchange.headers_complete ? HttpFailure::interrupted : no_answer_cause(result));
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return.
    return std::move(exchange.response);
}

}  // namespace kes
