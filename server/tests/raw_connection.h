#pragma once
// A plain TCP connection to a loopback port, for tests that play a client the
// HTTP library would not: silent, trickling, or never reading its answer.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace kes::server::testing {

class RawConnection {
public:
    // `receive_buffer`: a small one makes the server's writes block sooner.
    explicit RawConnection(int port, int receive_buffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        if (receive_buffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    [[nodiscard]] bool connected() const { return connected_; }

    // False once the server has closed (or reset) the connection.
    bool send(std::string_view bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }

    // True when the server has closed the connection, without reading what it sent.
    [[nodiscard]] bool closed_by_server() const {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 0) <= 0) return false;
        if ((p.revents & (POLLHUP | POLLERR)) != 0) return true;
        char byte = 0;
        return ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
    }

    // Everything the server sends until it closes; `bound` only ends a failing run.
    std::string read_until_closed(std::chrono::milliseconds bound = std::chrono::seconds(20)) {
        std::string out;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        char buffer[16384];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) continue;
            const auto n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return out;
    }
    // Set by read_until_closed when it saw the close (not just the bound).
    [[nodiscard]] bool saw_close() const { return closed_; }

private:
    int fd_;
    bool connected_ = false;
    bool closed_ = false;
};

}  // namespace kes::server::testing
