/*
 * Turns address text into one canonical form and uses it to find the client behind trusted
 * proxies. The forwarded list is walked from its right end, the hop added last, towards the left,
 * and the walk stops at the first hop that is not trusted. Trust is decided by plain string
 * comparison, so hops are made canonical before they are compared.
 */
#include "http/client_address.h"

#include <algorithm>
#include <boost/asio/ip/address.hpp>

namespace kes::server {
namespace {

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

std::string canonical_address(std::string_view text) {
    boost::system::error_code ec;
    auto address = boost::asio::ip::make_address(std::string(trim(text)), ec);
    if (ec) return {};
    // An IPv4 address mapped into IPv6 is unwrapped, so the same client is not counted under two
    // names.
    if (address.is_v6() && address.to_v6().is_v4_mapped()) {
        address = boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6());
    }
    return address.to_string();
}

std::string client_address(const std::string& peer, const std::vector<std::string>& trusted,
                           std::string_view forwarded_for) {
    const auto is_trusted = [&](const std::string& address) {
        return std::find(trusted.begin(), trusted.end(), address) != trusted.end();
    };
    // The header of an untrusted peer is not looked at.
    if (!is_trusted(peer)) return peer;
    std::string client = peer;
    while (!forwarded_for.empty()) {
        const auto comma = forwarded_for.rfind(',');
        const auto hop = trim(comma == std::string_view::npos ? forwarded_for : forwarded_for.substr(comma + 1));
        // Cuts off the hop just read, so each turn shortens the list and the loop ends. With the
        // list "A, B, P" and only P trusted besides the peer, P is passed over, B is returned and
        // A is never read.
        forwarded_for = comma == std::string_view::npos ? std::string_view() : forwarded_for.substr(0, comma);
        if (hop.empty()) continue;
        // The proxy wrote this hop itself, so even text that is not an address
        // names one client (and counts as one).
        auto address = canonical_address(hop);
        if (address.empty()) return std::string(hop);
        if (!is_trusted(address)) return address;
        // Remembers the leftmost trusted hop so far, which is the answer if the list runs out.
        client = std::move(address);
    }
    return client;
}

}  // namespace kes::server
