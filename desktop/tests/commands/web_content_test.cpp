// What every page of the built-in interface gets: its content-security policy,
// the files its paths may reach, and which URLs count as its own pages.

#include "web_content.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kes::desktop {
namespace {

// "a b; c d" → {{"a", "b"}, {"c", "d"}}, in order.
std::vector<std::pair<std::string, std::string>> directives(std::string_view policy) {
    std::vector<std::pair<std::string, std::string>> out;
    // An empty policy gives no pairs, and one trailing ';' adds none, because what follows it is
    // empty and ends the loop.
    while (!policy.empty()) {
        auto end = policy.find(';');
        auto directive = policy.substr(0, end);
        // The last directive has no ';' after it. Without the npos case, end + 1 would wrap to 0,
        // substr(0) would return the same text and the loop would never finish.
        policy = end == std::string_view::npos ? std::string_view() : policy.substr(end + 1);
        while (directive.starts_with(' ')) directive.remove_prefix(1);
        // The first space parts the name from its value. Later spaces stay, so the value of
        // style-src is the single string "'self' 'unsafe-inline'".
        auto space = directive.find(' ');
        out.emplace_back(std::string(directive.substr(0, space)),
                         space == std::string_view::npos ? "" : std::string(directive.substr(space + 1)));
    }
    return out;
}

TEST(WebContent, ThePolicyListsItsDirectivesInOrder) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"default-src", "'self'"},
        {"script-src", "'self'"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"img-src", "'self' data:"},
        {"font-src", "'self' data:"},
        {"object-src", "'none'"},
        {"base-uri", "'self'"},
        {"frame-src", "'none'"},
    };
    // Comparing whole vectors makes a missing, added or reordered directive fail, not just a
    // changed value.
    EXPECT_EQ(directives(content_security_policy()), expected);
}

TEST(WebContent, AssetPathsStayInsideTheBuildOutput) {
    const std::filesystem::path root = "/srv/ui";
    struct Case {
        // A view carries its own length, which the case with a NUL needs: that path is 8
        // characters long, but read as a C string it would end after the first 4.
        std::string_view path;
        std::optional<std::filesystem::path> file;
    };
    // The query and fragment play no part in the lookup, so "?v=2#top" still gives app.js. A
    // refusal is nullopt, not index.html, and even %20, which stands for a plain space, is
    // refused.
    const Case cases[] = {
        {"/", root / "index.html"},
        {"/index.html", root / "index.html"},
        {"/assets/app-1a2b.js", root / "assets" / "app-1a2b.js"},
        {"/assets/app.js?v=2#top", root / "assets" / "app.js"},
        {"//assets/./app.js", root / "assets" / "app.js"},
        // Routes of the single-page application get its page.
        {"/today", root / "index.html"},
        {"/invoice/7c1e", root / "index.html"},
        {"/pay/tok_1", root / "index.html"},
        // Nothing may climb out or hide a climb in an encoding or a backslash.
        {"/..", std::nullopt},
        {"/../etc/passwd", std::nullopt},
        {"/assets/../../secret.txt", std::nullopt},
        {"/assets/%2e%2e/secret.txt", std::nullopt},
        {"/assets/app%20copy.js", std::nullopt},
        {"/assets\\..\\secret.txt", std::nullopt},
        {"/assets/..\\secret.txt", std::nullopt},
        {std::string_view("/app\0.js", 8), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(asset_for_path(root, c.path), c.file) << c.path;
}

TEST(WebContent, OnlyTheWindowsOwnOriginIsAnAppUrl) {
    struct Case {
        std::string_view url;
        std::string_view origin;
        bool app;
    };
    const Case cases[] = {
        {"kestrum://app", app_origin, true},
        {"kestrum://app/", app_origin, true},
        {"kestrum://app/timer?x=1#top", app_origin, true},
        {"kestrum://app?x=1", app_origin, true},
        {"kestrum://app#top", app_origin, true},
        {"kestrum://apple/", app_origin, false},
        {"kestrum://app.example.com/", app_origin, false},
        {"kestrum://app@example.com/", app_origin, false},
        {"kestrum://app:80/", app_origin, false},
        {"https://kestrum.com/", app_origin, false},
        {"", app_origin, false},
        {"http://localhost:1420/today", dev_server_origin, true},
        {"http://localhost:14200/", dev_server_origin, false},
        {"kestrum://app/", dev_server_origin, false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_app_url(c.url, c.origin), c.app) << c.url << " on " << c.origin;
}

}  // namespace
}  // namespace kes::desktop
