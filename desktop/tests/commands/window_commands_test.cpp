/*
 * Checks which links may leave the program and how the window commands act on that decision. The
 * link table calls check_external_url directly; the other tests send commands through a dispatcher
 * built on fakes and then read what the fakes recorded. Flags on the fakes make a single step
 * fail. Flags and recorded calls carry over within a test, so the order of its steps matters.
 */
#include <gtest/gtest.h>

#include "call.h"
#include "commands/commands.h"
#include "fakes.h"
#include "link_policy.h"

namespace kes::desktop {
namespace {

using testing::call;

struct WindowCommandsTest : ::testing::Test {
    testing::FakeDialogs dialogs;
    testing::FakeUrlOpener urls;
    testing::FakeWindows windows;
    testing::FakeEnvironment environment;
    // The fakes are declared above the dispatcher because members are built in order and Services
    // needs them. The commands work on these same objects, so a test can change a fake after
    // construction and the next call sees it.
    Dispatcher dispatcher{std::make_shared<NativeState>(testing::offline_client(), TrackingState{}),
                          Services{dialogs, urls, windows, environment}, window_commands()};
};

TEST(LinkPolicy, DecidesByOriginOrTrustedHost) {
    const std::string ok;
    const std::string refused = "External destination is not on the trusted list.";
    struct Case {
        const char* url;
        std::optional<std::string_view> app_url;
        std::string expected;  // empty: allowed
    };
    const Case cases[] = {
        {"http://localhost:1420/invoice/7?x=1#y", std::nullopt, ok},
        {"http://localhost:1421/", std::nullopt, refused},
        {"http://127.0.0.1:1420/", std::nullopt, refused},
        {"https://localhost:1420/", std::nullopt, refused},
        {"https://checkout.stripe.com/c/pay/cs_1?x=2#f", std::nullopt, ok},
        {"https://user:pw@checkout.stripe.com:8443/", std::nullopt, ok},
        {"https://CHECKOUT.Stripe.COM/path", std::nullopt, ok},
        {"http://checkout.stripe.com/", std::nullopt, refused},
        {"https://checkout.stripe.com./", std::nullopt, refused},
        {"https://evil.checkout.stripe.com/", std::nullopt, refused},
        {"https://checkout.stripe.com.evil.example/", std::nullopt, refused},
        {"https://stripe.com/", std::nullopt, refused},
        {"mailto:someone@example.com", std::nullopt, refused},
        {"file:///etc/passwd", std::nullopt, refused},
        {"data:text/html,hi", std::nullopt, refused},
        {"data:text/html,hi", "data:text/html,hi", refused},
        {"mailto:a@b.example", "mailto:a@b.example", refused},
        {"file:///tmp/a", "file:///tmp/a", refused},
        {"/invoice/7", std::nullopt, "Invalid URL"},
        {"", std::nullopt, "Invalid URL"},
        {"https://checkout.stripe.com/", "http://[::1", "Invalid app URL"},
        {"https://app.kestrum.example/pay/t", "https://app.kestrum.example", ok},
        {"https://app.kestrum.example:443/pay/t", "https://app.kestrum.example/other", ok},
    };
    for (const auto& c : cases) {
        auto decision = check_external_url(c.url, c.app_url);
        EXPECT_EQ(decision ? std::string() : decision.error(), c.expected) << c.url;
    }
    EXPECT_EQ(trusted_hosts().size(), 6U);
    // Runs over the real list, so a host added in a form that the check cannot match fails here.
    for (auto host : trusted_hosts()) {
        EXPECT_TRUE(check_external_url("https://" + std::string(host) + "/x", std::nullopt)) << host;
    }
}

TEST_F(WindowCommandsTest, OpenUrlHandsOverTheTextAsReceived) {
    // Upper case, a ".." segment and %7e are parts that a URL parser may rewrite, so passing on a
    // normalized form would show up in the comparison below.
    const std::string url = "HTTPS://Checkout.Stripe.com/a/../b?q=%7e";
    EXPECT_EQ(*call(dispatcher, "open_url", {{"url", url}}), nullptr);
    EXPECT_EQ(urls.opened, std::vector<std::string>{url});

    EXPECT_EQ(call(dispatcher, "open_url", {{"url", "https://example.com/"}}).error(),
              "External destination is not on the trusted list.");
    // The variable takes effect on the existing dispatcher, so it is read during the call. A bad
    // value blocks even the trusted link that opened above.
    environment.values["KESTRUM_APP_URL"] = "not a url";
    EXPECT_EQ(call(dispatcher, "open_url", {{"url", url}}).error(), "Invalid app URL");
    environment.values["KESTRUM_APP_URL"] = "https://example.com";
    EXPECT_TRUE(call(dispatcher, "open_url", {{"url", "https://example.com/x"}}));
    urls.works = false;
    EXPECT_EQ(call(dispatcher, "open_url", {{"url", url}}).error(), "Could not open the browser");
    EXPECT_EQ(urls.opened.size(), 2U);
}

TEST_F(WindowCommandsTest, CompactTimerIsCreatedOnceThenShownAndFocused) {
    EXPECT_EQ(*call(dispatcher, "open_compact_timer"), nullptr);
    EXPECT_EQ(*call(dispatcher, "open_compact_timer"), nullptr);
    // The first call finds no window and only creates it. The second finds it, so it shows and
    // focuses it without creating another.
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"exists timer", "create timer", "exists timer", "show timer",
                                                        "focus timer"}));

    windows.can_focus = false;
    EXPECT_EQ(call(dispatcher, "open_compact_timer").error(), "Unable to focus timer");
    windows.can_show = false;
    // Dropping the earlier calls leaves just the steps of the next command to compare.
    windows.calls.clear();
    EXPECT_EQ(call(dispatcher, "open_compact_timer").error(), "Unable to show timer");
    EXPECT_EQ(windows.calls, (std::vector<std::string>{"exists timer", "show timer"}));  // no focus attempt

    windows.open.clear();  // the user closed it
    windows.can_create = false;
    EXPECT_EQ(call(dispatcher, "open_compact_timer").error(), "Unable to open timer");
}

}  // namespace
}  // namespace kes::desktop
