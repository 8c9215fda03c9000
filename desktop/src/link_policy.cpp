#include "link_policy.h"

#include <algorithm>
#include <array>

#include "kes/url.h"

namespace kes::desktop {

namespace {

// The provider's hosted checkout, Connect onboarding, hosted invoice, billing
// portal, file download and payment link pages.
constexpr std::array<std::string_view, 6> payment_provider_hosts = {
    "checkout.stripe.com", "connect.stripe.com", "invoice.stripe.com",
    "billing.stripe.com",  "files.stripe.com",   "buy.stripe.com",
};

bool same_tuple_origin(const Url& a, const Url& b) {
    // Opaque origins serialise as "null" and match nothing, not even each other.
    auto origin = a.origin();
    return origin != "null" && origin == b.origin();
}

bool is_trusted_host(const Url& url) {
    return url.scheme() == "https" && std::ranges::find(payment_provider_hosts, url.hostname()) !=
                                          payment_provider_hosts.end();
}

}  // namespace

std::span<const std::string_view> trusted_hosts() noexcept { return payment_provider_hosts; }

Result<void> check_external_url(std::string_view url, std::optional<std::string_view> app_url) {
    auto destination = Url::parse(url);
    if (!destination) {
        return fail("Invalid URL");
    }
    auto app = Url::parse(app_url.value_or(default_app_url));
    if (!app) {
        return fail("Invalid app URL");
    }
    if (!same_tuple_origin(*destination, *app) && !is_trusted_host(*destination)) {
        return fail("External destination is not on the trusted list.");
    }
    return {};
}

}  // namespace kes::desktop
