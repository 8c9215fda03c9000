/*
 * Serves HTTP or HTTPS with Boost.Asio and Beast, keeping socket work on I/O threads and request
 * handling on a separate worker pool. An accepted socket becomes a Session that reads a head, then
 * a body, hands the request to the App on a worker, and returns to its own strand to write the
 * answer and wait for the next request. Impl holds what sessions share: limits, counters,
 * per-address slots and the list of live connections. bind() must succeed before run(), which
 * blocks until stop() has let requests finish or the grace period has ended.
 */
#include "http/http_server.h"

#include <sys/resource.h>

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "http/address_slots.h"
#include "http/api_error.h"
#include "http/client_address.h"
#include "http/message.h"

namespace kes::server {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using Clock = std::chrono::steady_clock;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// Descriptors kept back from connections for the database, log and mail.
constexpr std::size_t kReservedFiles = 256;
// Connections refused beyond the caps still get their answer; this many at
// once, any more are closed unanswered.
constexpr std::size_t kRefusalBudget = 256;
// Refused connections get the shorter of this and the normal head deadline, so they free their
// place in the refusal budget quickly.
constexpr std::chrono::milliseconds kRefusalHeadTimeout{2'000};
// After a final answer the client's unread request is drained this long, so
// closing does not reset the connection before the answer is read.
constexpr std::chrono::milliseconds kLingerTimeout{2'000};
// Pause before accepting again when descriptors or memory run out; retrying at once would spin on
// the same error.
constexpr std::chrono::milliseconds kAcceptRetry{50};
// Read size for the two places that await bytes without parsing them: between requests and while
// draining.
constexpr std::size_t kIdleReadBytes = 512;

// Gives the wording for answers made by the connection layer itself, before the App sees a
// request. A status without a case of its own is sent as 400 in the body, so a new refusal status
// needs a case here.
ApiError refusal_error(int status) {
    switch (status) {
        case 413: return {413, "PAYLOAD_TOO_LARGE", "The request is too large."};
        case 414: return {414, "URI_TOO_LONG", "The request address is too long."};
        case 429: return {429, "TOO_MANY_CONNECTIONS", "Too many connections from your address. Close some and try again."};
        case 431: return {431, "HEADERS_TOO_LARGE", "The request headers are too large."};
        case 503: return {503, "SERVER_BUSY", "The server is busy. Try again in a moment."};
        default: return {400, "BAD_REQUEST", "The request could not be read."};
    }
}

// Hides whether a session is plain or TLS, so the server can keep both kinds in one list and stop
// them alike.
class Connection {
public:
    virtual ~Connection() = default;
    // Both post to the connection's own strand, so any thread may call them.
    virtual void begin_stop() = 0;
    virtual void close() = 0;
};

}  // namespace

// State shared by all sessions, touched from I/O threads and workers alike. Counters and flags are
// atomic, and the connection list has its mutex. Members are destroyed in reverse order, so their
// order here is part of the shutdown design.
struct HttpServer::Impl {
    Impl(App& a, HttpLimits l) : app(a), limits(l), slots(l.max_connections_per_address), workers(l.workers) {
        // Trusted addresses go through the same canonical form as a peer's address in on_accept(),
        // since the two are compared as plain strings.
        for (const auto& address : app.options().trusted_proxies) trusted.push_back(canonical_address(address));
    }

    void accept();
    void on_accept(const boost::system::error_code& ec, tcp::socket socket);
    void begin_stop();
    void finish();
    void closed(std::list<std::weak_ptr<Connection>>::iterator at);

    // Returns the entry's position, which the session keeps for its own removal. A list is needed
    // because its iterators stay valid while other entries come and go. Weak pointers keep the
    // registry from holding a finished session alive.
    std::list<std::weak_ptr<Connection>>::iterator add(std::weak_ptr<Connection> connection) {
        const std::lock_guard lock(mutex);
        return connections.insert(connections.end(), std::move(connection));
    }

    App& app;
    HttpLimits limits;
    std::vector<std::string> trusted;
    bool secure = false;
    AddressSlots slots;
    std::mutex mutex;
    std::list<std::weak_ptr<Connection>> connections;  // guarded by mutex
    // Sessions accepted within the limits; those being refused are counted in `refusing` instead,
    // so refusals do not use up the connection limit.
    std::atomic<std::size_t> open{0};
    std::atomic<std::size_t> refusing{0};
    // Raised when a request is handed to the workers and lowered once its answer has been written
    // or has failed to write.
    std::atomic<std::size_t> in_flight{0};
    std::atomic<bool> stopping{false};
    // Set once every connection is closed; nothing is posted to the context after.
    std::atomic<bool> finished{false};
    net::thread_pool workers;
    // Declared after everything a connection touches as it goes, since
    // destroying the context destroys the connections it still holds.
    net::io_context io;
    std::optional<net::ssl::context> tls;
    tcp::acceptor acceptor{io};
    net::steady_timer accept_retry{io};
    net::steady_timer stop_timer{io};
};

namespace {

// Why a connection will not be served: Busy answers 503, Address answers 429. The answer waits
// until the client's head has been read.
enum class Refusal { None, Busy, Address };

// One client connection, over a plain or a TLS stream. Its handlers run on the strand the socket
// was accepted with, so its fields need no lock; a worker must post back to that strand before
// touching them. Each pending operation holds a shared_ptr to the session, and when the last one
// ends without starting another the session is destroyed and gives back its slots and counts.
template <class Stream>
class Session final : public Connection, public std::enable_shared_from_this<Session<Stream>> {
public:
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

    template <class... Args>
    Session(HttpServer::Impl& server, Refusal refusal, std::string peer, std::optional<std::string> peer_slot,
            Args&&... stream_args)
        : server_(server),
          stream_(std::forward<Args>(stream_args)...),
          buffer_(server.limits.max_header_bytes + 4096),
          refusal_(refusal),
          peer_(std::move(peer)),
          peer_slot_(std::move(peer_slot)) {}

    // Undoes what on_accept() and on_head() took. The refusal kind picks the counter, matching the
    // one on_accept() raised. Leaving the registry comes last, because removing the last entry
    // during a stop triggers finish().
    ~Session() override {
        if (peer_slot_) server_.slots.release(*peer_slot_);
        release_request_slot();
        if (refusal_ == Refusal::None) {
            --server_.open;
        } else {
            --server_.refusing;
        }
        if (registered_) server_.closed(at_);
    }

    // Separate from the constructor because weak_from_this() works only once a shared_ptr owns the
    // object. Registration comes before the first handler, so a stop can find the session from
    // then on.
    void start() {
        at_ = server_.add(this->weak_from_this());
        registered_ = true;
        net::dispatch(stream_.get_executor(), [self = this->shared_from_this()] { self->begin(); });
    }

    void begin_stop() override {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] {
            self->stopping_ = true;
            // A session that is idle, in its handshake or still reading a head closes at once. One
            // inside a request goes on, and write() closes it after the answer.
            if (!self->in_request_) self->close_now();
        });
    }

    void close() override {
        net::post(stream_.get_executor(), [self = this->shared_from_this()] { self->close_now(); });
    }

private:
    auto& socket_layer() { return beast::get_lowest_layer(stream_); }

    std::chrono::milliseconds head_timeout() const {
        return refusal_ == Refusal::None ? server_.limits.head_timeout
                                         : std::min(server_.limits.head_timeout, kRefusalHeadTimeout);
    }

    void begin() {
        // Covers a stop that listed the live connections just before this one was added and so
        // never told it.
        if (server_.stopping) return close_now();
        if constexpr (kTls) {
            // The handshake gets a head deadline of its own; read_head() starts a fresh one
            // afterwards.
            socket_layer().expires_after(head_timeout());
            stream_.async_handshake(net::ssl::stream_base::server,
                                    [self = this->shared_from_this()](const boost::system::error_code& ec) {
                                        if (ec) return self->close_now();
                                        self->read_head();
                                    });
        } else {
            read_head();
        }
    }

    // A kept-alive connection waits for the first byte of its next request
    // within the idle limit; from then on its head has the head deadline.
    void wait_for_next() {
        // Bytes left over from the last read already belong to the next request. Waiting for more
        // could stall a client that sent two requests together and is now awaiting both answers.
        if (buffer_.size() > 0) return read_head();
        socket_layer().expires_after(server_.limits.keep_alive_idle);
        stream_.async_read_some(buffer_.prepare(kIdleReadBytes), [self = this->shared_from_this()](
                                                                     const boost::system::error_code& ec, std::size_t n) {
            self->buffer_.commit(n);
            if (ec) return self->close_now();
            self->read_head();
        });
    }

    void read_head() {
        // A Beast parser handles one message only, so each request needs a new one with its limits
        // set again.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_.limits.max_header_bytes));
        parser_->body_limit(server_.limits.max_body_bytes);
        socket_layer().expires_after(head_timeout());
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = this->shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                                    self->on_head(ec);
                                });
    }

    void on_head(const boost::system::error_code& ec) {
        // Either limit can be reached first. The buffer holds 4096 bytes more than the header cap,
        // and running out of it is treated as an oversized head too.
        if (ec == http::error::header_limit || ec == http::error::buffer_overflow) {
            // The parser takes the first line as soon as it is whole: a head over
            // the cap before that is one long address.
            return refuse(parser_->get().target().empty() ? 414 : 431);
        }
        if (ec == http::error::body_limit) return refuse(413);
        if (ec) {
            // A head that does not parse gets an answer; a client that left, or
            // stayed silent past the deadline, does not.
            const bool malformed = ec.category() == http::make_error_code(http::error::bad_target).category() &&
                                   ec != http::error::end_of_stream && ec != http::error::partial_message;
            return malformed ? refuse(400) : close_now();
        }
        // Connections over a cap are answered only here, after a readable head, so the client gets
        // a proper reply to its request.
        if (refusal_ == Refusal::Busy) return refuse(503);
        if (refusal_ == Refusal::Address) return refuse(429);
        // From here a stop waits for the answer. The flag is cleared when write() completes.
        in_request_ = true;
        const auto& head = parser_->get();
        // Separate from the header cap: an address can fit within the allowed head and still be
        // longer than max_target_bytes.
        if (head.target().size() > server_.limits.max_target_bytes) return refuse(414);
        client_ = peer_;
        if (!peer_slot_) {
            // The peer is a trusted proxy: the client is the one it forwards, and
            // its share is counted per request.
            const auto forwarded = head["X-Forwarded-For"];
            client_ = client_address(peer_, server_.trusted, std::string_view(forwarded.data(), forwarded.size()));
            if (!server_.slots.acquire(client_)) return refuse(429);
            // Remembered so that the slot is returned after this request's answer, because the
            // next request on the same proxy connection may come from another client.
            request_slot_ = client_;
        }
        // The client is holding its body back until told to go on. With no body expected the
        // parser is already done, and the interim answer is skipped.
        if (beast::iequals(head[http::field::expect], "100-continue") && !parser_->is_done()) {
            // Static storage matters: the asynchronous write uses these bytes after this function
            // has returned.
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            socket_layer().expires_after(server_.limits.reply_timeout);
            net::async_write(stream_, net::buffer(kContinue.data(), kContinue.size()),
                             [self = this->shared_from_this()](const boost::system::error_code& e, std::size_t) {
                                 if (e) return self->close_now();
                                 self->read_body();
                             });
            return;
        }
        read_body();
    }

    // The body must keep up a minimum rate after a grace period: the deadline
    // moves on with every byte received, never with a read that brings none.
    void read_body() {
        if (parser_->is_done()) return dispatch();
        // The rate is measured from here, so time spent on the head or on the interim answer does
        // not count against the body.
        body_started_ = Clock::now();
        read_body_piece();
    }

    void read_body_piece() {
        const auto received = parser_->get().body().size();
        // Time earned by the bytes so far. At a minimum of 1000 bytes per second, 5000 bytes
        // received earn 5000 ms, so the deadline is the start plus the grace plus 5 seconds. The
        // configured rate must not be zero, as it is the divisor.
        const auto allowance = std::chrono::milliseconds(received * 1000 / server_.limits.min_body_bytes_per_second);
        socket_layer().expires_at(body_started_ + server_.limits.body_grace + allowance);
        http::async_read_some(stream_, buffer_, *parser_,
                              [self = this->shared_from_this()](const boost::system::error_code& ec, std::size_t) {
                                  if (ec == http::error::body_limit) return self->refuse(413);
                                  if (ec) return self->close_now();
                                  if (self->parser_->is_done()) return self->dispatch();
                                  self->read_body_piece();
                              });
    }

    // Copies the parsed message into the App's own request type and hands it to a worker. What
    // write() needs later (keep-alive, HEAD, version) is saved in members first, because the
    // request itself moves away.
    void dispatch() {
        auto message = parser_->release();
        HttpRequest request;
        request.method = std::string(message.method_string());
        request.target = std::string(message.target());
        // Runs before in_flight is raised and dispatched_ is set, so this early refusal leaves the
        // count untouched.
        if (!parse_target(request.target, request.path, request.params)) return refuse(400);
        for (const auto& field : message) {
            request.headers.emplace(std::string(field.name_string()), std::string(field.value()));
        }
        request.body = std::move(message.body());
        request.remote_addr = client_;
        keep_alive_ = message.keep_alive();
        head_only_ = message.method() == http::verb::head;
        version_ = message.version();
        // Handling time is not held to a socket deadline; write() sets the next one.
        socket_layer().expires_never();
        dispatched_ = true;
        ++server_.in_flight;
        // The handler runs off the I/O threads, so slow work does not hold up other connections.
        // No socket operation is pending meanwhile, and the captured pointer is what keeps the
        // session alive.
        net::post(server_.workers, [self = this->shared_from_this(), request = std::move(request)] {
            HttpResponse response;
            try {
                self->server_.app.handle(request, response);
            } catch (const std::exception&) {
                // Starts over with an empty response, so headers or body set before the exception
                // are not sent with the 500.
                response = {};
                add_security_headers(response);
                response.status = 500;
                response.set_content(
                    render_error({500, "INTERNAL", "Something went wrong on the server. Try again in a moment."}, ""),
                    "application/json");
            }
            // Back to the strand: the stream and the session's fields must not be used from a
            // worker thread.
            net::post(self->stream_.get_executor(), [self, response = std::move(response)]() mutable {
                self->write(std::move(response));
            });
        });
    }

    // Answers a request that is not served, then closes the connection.
    void refuse(int status) {
        HttpResponse response;
        add_security_headers(response);
        response.status = status;
        response.set_content(render_error(refusal_error(status), ""), "application/json");
        // These members may still describe the previous request on a kept-alive connection, or
        // nothing at all when the head did not parse, so they are set afresh. With keep_alive_
        // off, write() ends in linger().
        keep_alive_ = false;
        head_only_ = false;
        version_ = 11;
        write(std::move(response));
    }

    // Sends the one answer of the current request and picks what follows: close, linger or wait
    // for the next request. Both served and refused requests end here, so the bookkeeping in
    // `done` runs once per answer.
    void write(HttpResponse response) {
        // Fixed now because the Connection header announces it. stopping_ is read again when the
        // write completes, since a stop may arrive in between.
        const bool keep_alive = keep_alive_ && !stopping_;
        reply_ = {};
        reply_.version(version_);
        reply_.result(static_cast<unsigned>(response.status));
        // insert() adds to fields of the same name instead of replacing them, so repeated headers
        // survive.
        for (auto& [name, value] : response.headers) reply_.insert(name, value);
        if (server_.secure) reply_.set(http::field::strict_transport_security, "max-age=31536000");
        reply_.keep_alive(keep_alive);
        reply_.body() = std::move(response.body);
        const auto status = response.status;
        // HTTP gives these statuses no body, so anything the handler supplied is dropped.
        if (status < 200 || status == 204 || status == 304) reply_.body().clear();
        // A HEAD answer states the length of the body it leaves out: a 1200-byte body gives
        // Content-Length: 1200, and only the header is written below.
        if (head_only_) {
            reply_.content_length(reply_.body().size());
        } else {
            reply_.prepare_payload();
        }
        // The serializer refers to reply_, so both are members that outlive the write, and `done`
        // resets the serializer first.
        serializer_.emplace(reply_);
        socket_layer().expires_after(server_.limits.reply_timeout);
        const auto done = [self = this->shared_from_this(), keep_alive](const boost::system::error_code& ec,
                                                                         std::size_t) {
            self->serializer_.reset();
            self->reply_ = {};
            self->in_request_ = false;
            // Given back before the connection idles, so a waiting proxy connection does not count
            // against the client it last served.
            self->release_request_slot();
            // Refusals also pass through here without having been dispatched; the flag keeps them
            // from lowering the count.
            if (self->dispatched_) --self->server_.in_flight;
            self->dispatched_ = false;
            if (ec) return self->close_now();
            if (!keep_alive) return self->linger();
            if (self->stopping_) return self->close_now();
            self->wait_for_next();
        };
        if (head_only_) {
            http::async_write_header(stream_, *serializer_, done);
        } else {
            http::async_write(stream_, *serializer_, done);
        }
    }

    // Closes after a final answer: ends sending, then reads what the client
    // still sends for a moment, so its unread request does not reset the
    // connection before it reads the answer.
    void linger() {
        // Set once for the whole wait and not renewed by drain(), so a client that keeps sending
        // is still cut off after this time.
        socket_layer().expires_after(kLingerTimeout);
        if constexpr (kTls) {
            // For TLS, async_shutdown sends the closing alert and waits for the peer's. Success,
            // failure and timeout all end in closing.
            stream_.async_shutdown([self = this->shared_from_this()](const boost::system::error_code&) {
                self->close_now();
            });
        } else {
            boost::system::error_code ignored;
            socket_layer().socket().shutdown(tcp::socket::shutdown_send, ignored);
            drain();
        }
    }

    void drain() {
        // Drained bytes are thrown away, which keeps the buffer from growing however much the
        // client sends.
        buffer_.clear();
        stream_.async_read_some(buffer_.prepare(kIdleReadBytes), [self = this->shared_from_this()](
                                                                     const boost::system::error_code& ec, std::size_t) {
            if (ec) return self->close_now();
            self->drain();
        });
    }

    // Safe to repeat: errors are ignored and closing a closed socket does nothing. Pending
    // operations then complete with an error, and their handlers let go of the session.
    void close_now() {
        boost::system::error_code ignored;
        socket_layer().socket().shutdown(tcp::socket::shutdown_both, ignored);
        socket_layer().close();
    }

    // Called after each answer and again from the destructor. The reset makes the second call do
    // nothing, so a slot is released once.
    void release_request_slot() {
        if (request_slot_) server_.slots.release(*request_slot_);
        request_slot_.reset();
    }

    HttpServer::Impl& server_;
    Stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> reply_;
    std::optional<http::response_serializer<http::string_body>> serializer_;
    Refusal refusal_;
    std::string peer_;
    // Empty for a trusted proxy, whose clients are counted per request, and for a refused
    // connection, which took no slot.
    std::optional<std::string> peer_slot_;     // this connection's share of its peer's
    std::optional<std::string> request_slot_;  // this request's share of a forwarded client's
    std::string client_;
    Clock::time_point body_started_;
    unsigned version_ = 11;
    bool keep_alive_ = false;
    bool head_only_ = false;
    bool in_request_ = false;
    bool dispatched_ = false;
    bool stopping_ = false;
    bool registered_ = false;
    std::list<std::weak_ptr<Connection>>::iterator at_;
};

// Shortages of descriptors or memory, which can pass as connections close. Other accept errors are
// not worth a pause.
bool out_of_descriptors(const boost::system::error_code& ec) {
    return ec == net::error::no_descriptors || ec == boost::system::errc::too_many_files_open_in_system ||
           ec == net::error::no_buffer_space || ec == net::error::no_memory;
}

}  // namespace

// Each accepted socket gets a new strand, which is what serializes that session's handlers across
// the I/O threads. One accept is outstanding at a time, and on_accept() starts the next.
void HttpServer::Impl::accept() {
    acceptor.async_accept(net::make_strand(io), [this](const boost::system::error_code& ec, tcp::socket socket) {
        on_accept(ec, std::move(socket));
    });
}

// Decides whether a new connection is served, refused with an answer or dropped. Unless the server
// is stopping, each path has to lead to another accept(), directly or through the retry timer, or
// the server would stop taking connections.
void HttpServer::Impl::on_accept(const boost::system::error_code& ec, tcp::socket socket) {
    if (stopping || !acceptor.is_open()) return;
    if (ec) {
        // Out of descriptors: the waiting connections stay queued in the kernel
        // until some close.
        if (out_of_descriptors(ec)) {
            accept_retry.expires_after(kAcceptRetry);
            accept_retry.async_wait([this](const boost::system::error_code& e) {
                if (!e) accept();
            });
            return;
        }
        return accept();
    }
    boost::system::error_code ignored;
    // Turns off Nagle's algorithm, so small answers are not held back waiting for an
    // acknowledgement.
    socket.set_option(tcp::no_delay(true), ignored);
    const auto endpoint = socket.remote_endpoint(ignored);
    std::string peer = canonical_address(endpoint.address().to_string());
    Refusal refusal = Refusal::None;
    std::optional<std::string> peer_slot;
    // The overall limit is tested first, so no address slot is taken for a connection that is
    // refused as Busy. Trusted proxies skip the per-address limit here and are counted per
    // forwarded client in on_head().
    if (open >= limits.max_connections) {
        refusal = Refusal::Busy;
    } else if (std::find(trusted.begin(), trusted.end(), peer) == trusted.end()) {
        if (slots.acquire(peer)) {
            peer_slot = peer;
        } else {
            refusal = Refusal::Address;
        }
    }
    // Exactly one counter is raised for each session created, and its destructor lowers the same
    // one. A connection over the refusal budget raises neither.
    if (refusal == Refusal::None) {
        ++open;
    } else if (refusing >= kRefusalBudget) {
        socket.close(ignored);
        return accept();
    } else {
        ++refusing;
    }
    if (tls) {
        std::make_shared<Session<TlsStream>>(*this, refusal, std::move(peer), std::move(peer_slot), std::move(socket),
                                             *tls)
            ->start();
    } else {
        std::make_shared<Session<beast::tcp_stream>>(*this, refusal, std::move(peer), std::move(peer_slot),
                                                     std::move(socket))
            ->start();
    }
    accept();
}

// Stops accepting, then asks each session to finish. The exchange makes a second stop do nothing.
// The end comes through finish(), either when the last session leaves the list or when the grace
// timer fires.
void HttpServer::Impl::begin_stop() {
    if (stopping.exchange(true)) return;
    boost::system::error_code ignored;
    acceptor.close(ignored);
    accept_retry.cancel();
    // Declared outside the lock on purpose: dropping the last pointer to a session runs its
    // destructor, which calls closed() and takes the same mutex.
    std::vector<std::shared_ptr<Connection>> live;
    {
        const std::lock_guard lock(mutex);
        for (const auto& weak : connections) {
            if (auto c = weak.lock()) live.push_back(std::move(c));
        }
        // With no connections there is no last one to trigger the end, so it is posted here.
        if (connections.empty()) {
            net::post(io, [this] { finish(); });
            return;
        }
    }
    for (const auto& c : live) c->begin_stop();
    stop_timer.expires_after(limits.stop_grace);
    // The error code is ignored because finish() cancels this timer itself; the extra call that
    // follows returns at once.
    stop_timer.async_wait([this](const boost::system::error_code&) { finish(); });
}

// May be reached from the timer, from the last closed session or from an empty stop; the exchange
// lets only the first through. Setting `finished` first also keeps closed() from posting again
// while remaining sessions are destroyed.
void HttpServer::Impl::finish() {
    if (finished.exchange(true)) return;
    stop_timer.cancel();
    std::vector<std::shared_ptr<Connection>> live;
    {
        const std::lock_guard lock(mutex);
        for (const auto& weak : connections) {
            if (auto c = weak.lock()) live.push_back(std::move(c));
        }
    }
    for (const auto& c : live) c->close();
    // Makes the run() loops return even if handlers are still queued; those are destroyed along
    // with the context.
    io.stop();
}

void HttpServer::Impl::closed(std::list<std::weak_ptr<Connection>>::iterator at) {
    bool last = false;
    {
        const std::lock_guard lock(mutex);
        connections.erase(at);
        last = connections.empty();
    }
    // Posted instead of called, because this runs inside a session's destructor. The test is made
    // after the lock is released.
    if (last && stopping && !finished) net::post(io, [this] { finish(); });
}

// Carries over the two configurable limits; the others keep the defaults of HttpLimits.
HttpLimits limits_from(const Options& options) {
    HttpLimits limits;
    limits.max_connections = options.max_connections;
    limits.max_connections_per_address = options.max_connections_per_address;
    return limits;
}

// Raises the soft limit to the hard limit, which a process may do without privileges, and returns
// the limit in force. If raising fails the old soft limit is returned; if the limit cannot be
// read, 1024 is assumed.
std::size_t raise_open_file_limit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
    if (limit.rlim_cur < limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
    }
    return static_cast<std::size_t>(limit.rlim_cur);
}

HttpServer::HttpServer(App& app, HttpLimits limits) {
    const std::size_t files = raise_open_file_limit();
    // Leaves room for the reserved files and the refusal budget. With 1024 descriptors that is
    // 1024 - 256 - 256 = 512 connections; with 400, too few to subtract both, half are used,
    // giving 200.
    const std::size_t room = files > 2 * kReservedFiles ? files - kReservedFiles - kRefusalBudget : files / 2;
    limits.max_connections = std::min(limits.max_connections, room);
    impl_ = std::make_unique<Impl>(app, limits);
}

HttpServer::~HttpServer() {
    // Connections may still sit in the worker pool's queue; they refer to the context.
    impl_->workers.join();
}

// Loads TLS if configured, then opens the listening socket and returns the actual port, which
// matters when port 0 lets the system choose. On failure the acceptor is left closed, and run()
// then returns false.
kes::Result<int> HttpServer::bind() {
    auto& s = *impl_;
    const auto& o = s.app.options();
    if (o.tls_cert) {
        try {
            s.tls.emplace(net::ssl::context::tls_server);
            // With the older protocols switched off, TLS 1.2 is the lowest version offered.
            s.tls->set_options(net::ssl::context::default_workarounds | net::ssl::context::no_sslv2 |
                               net::ssl::context::no_sslv3 | net::ssl::context::no_tlsv1 |
                               net::ssl::context::no_tlsv1_1 | net::ssl::context::single_dh_use);
            s.tls->use_certificate_chain_file(o.tls_cert->string());
            // Relies on tls_key being set whenever tls_cert is; only the certificate option is
            // tested above.
            s.tls->use_private_key_file(o.tls_key->string(), net::ssl::context::pem);
        } catch (const boost::system::system_error&) {
            s.tls.reset();
            return kes::fail("The TLS certificate or key could not be loaded.");
        }
        // From here write() adds Strict-Transport-Security to each answer.
        s.secure = true;
    }
    const std::string where = o.port == 0 ? o.listen : o.listen + " port " + std::to_string(o.port);
    boost::system::error_code ec;
    tcp::resolver resolver(s.io);
    const auto found = resolver.resolve(o.listen, std::to_string(o.port), tcp::resolver::passive, ec);
    if (ec || found.empty()) return kes::fail("Cannot listen on " + where + ".");
    // Only the first resolved address is used, so a name with several addresses listens on one of
    // them.
    const tcp::endpoint endpoint = *found.begin();
    s.acceptor.open(endpoint.protocol(), ec);
    // Lets a restarted server bind while old connections on the port are still in TIME_WAIT. Each
    // step runs only if those before it succeeded, so `ec` keeps the first error.
    if (!ec) s.acceptor.set_option(net::socket_base::reuse_address(true), ec);
    if (!ec) s.acceptor.bind(endpoint, ec);
    // A long queue, so a burst of clients connecting at once waits in the kernel
    // instead of having its handshakes dropped.
    if (!ec) s.acceptor.listen(net::socket_base::max_listen_connections, ec);
    if (ec) {
        s.acceptor.close(ec);
        return kes::fail("Cannot listen on " + where + ".");
    }
    return static_cast<int>(s.acceptor.local_endpoint().port());
}

// Blocks the calling thread, which serves as one of the I/O threads, until finish() stops the
// context. Returns false at once if bind() has not succeeded.
bool HttpServer::run() {
    auto& s = *impl_;
    if (!s.acceptor.is_open()) return false;
    // Accepting starts from inside the loop. A stop() called before run() is already queued ahead,
    // so it sets `stopping` first and no accept is started.
    net::post(s.io, [&s] {
        if (!s.stopping) s.accept();
    });
    std::vector<std::thread> threads;
    // Counting from 1 leaves a place for the calling thread: with io_threads at 4, three are
    // created.
    for (std::size_t i = 1; i < s.limits.io_threads; ++i) threads.emplace_back([&s] { s.io.run(); });
    s.io.run();
    for (auto& t : threads) t.join();
    // Waits for handlers still running, so the App is no longer in use by a worker when this
    // returns.
    s.workers.join();
    return true;
}

// Counts served connections only; those being refused are left out.
std::size_t HttpServer::connections() const { return impl_->open; }

std::size_t HttpServer::requests_in_flight() const { return impl_->in_flight; }

// Returns at once; the stop itself runs on an I/O thread, and run() returning marks its end. The
// server must outlive the posted call, which holds a plain pointer to it.
void HttpServer::stop() {
    net::post(impl_->io, [s = impl_.get()] { s->begin_stop(); });
}

}  // namespace kes::server
