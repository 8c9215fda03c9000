// What callers rely on beyond the conformance data: origins, reference
// resolution, loopback and IPv6 hosts, and input that is not valid UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "kes/url.h"

namespace {

using kes::Url;

TEST(UrlOrigin, TupleForWebSchemesOpaqueOtherwise) {
    struct Case { const char* input; const char* origin; bool tuple; };
    // A tuple origin consists of scheme, host and any port that is not the scheme's default: 443
    // is dropped for https and 80 for ws, while 1420 stays. Credentials, path and query play no
    // part. A blob URL takes the origin of the URL inside it, and an opaque origin is written as
    // "null".
    const Case cases[] = {
        {"https://Example.COM:443/a?b#c", "https://example.com", true},
        {"http://localhost:1420", "http://localhost:1420", true},
        {"HTTPS://user:pw@checkout.example.com/pay", "https://checkout.example.com", true},
        {"ws://[::1]:80/", "ws://[::1]", true},
        {"blob:https://example.com:8443/id", "https://example.com:8443", true},
        {"mailto:someone@example.com", "null", false},
        {"data:text/plain,hi", "null", false},
        {"file:///tmp/x", "null", false},
        {"git+ssh://host/owner/repo", "null", false},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->origin(), c.origin) << c.input;
        EXPECT_EQ(url->has_tuple_origin(), c.tuple) << c.input;
    }
}

TEST(UrlResolution, ReferencesResolveAgainstTheBase) {
    struct Case { const char* input; const char* base; const char* href; };
    // A leading slash replaces the base's whole path, so /prefix/ disappears, while "items/3" is
    // placed under /v1/ because that base ends in a slash. Three ".." steps from /a/b/ stop at the
    // root. "?q" keeps the path /p and drops the base's fragment.
    const Case cases[] = {
        {"/api/session", "https://api.example.com", "https://api.example.com/api/session"},
        {"/api/v1/snapshot?x=1", "https://api.example.com/prefix/", "https://api.example.com/api/v1/snapshot?x=1"},
        {"items/3", "https://api.example.com/v1/", "https://api.example.com/v1/items/3"},
        {"../../../x", "https://h/a/b/", "https://h/x"},
        {"?q", "https://h/p#f", "https://h/p?q"},
        {"//other.example/p", "https://h/", "https://other.example/p"},
        {"https://abs.example/", "https://h/", "https://abs.example/"},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.input, std::string_view(c.base));
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->href(), c.href) << c.input;
    }
    EXPECT_FALSE(Url::parse("/x", std::string_view("not a url")));  // the base must parse
    EXPECT_FALSE(Url::parse("/x"));                                  // relative without a base
    EXPECT_FALSE(Url::parse(""));
}

TEST(UrlHost, LoopbackAndIpv6Spellings) {
    struct Case { const char* input; const char* hostname; const char* port; std::optional<std::uint16_t> number; };
    // Numeric hosts become dotted IPv4: in 0x7f.1 the last part fills the remaining three bytes,
    // and 2130706433 is 127 * 2^24 + 1, so both give 127.0.0.1. A default port reads as absent,
    // even when written as 0443.
    const Case cases[] = {
        {"http://LOCALHOST:3001", "localhost", "3001", 3001},
        {"http://[0:0:0:0:0:0:0:1]:1420/", "[::1]", "1420", 1420},
        {"http://[::ffff:127.0.0.1]/", "[::ffff:7f00:1]", "", std::nullopt},
        {"http://0x7f.1/", "127.0.0.1", "", std::nullopt},
        {"http://2130706433/", "127.0.0.1", "", std::nullopt},
        {"https://example.com:443/", "example.com", "", std::nullopt},
        {"https://example.com:0443/", "example.com", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto url = Url::parse(c.input);
        ASSERT_TRUE(url) << c.input;
        EXPECT_EQ(url->hostname(), c.hostname) << c.input;
        EXPECT_EQ(url->port(), c.port) << c.input;
        EXPECT_EQ(url->port_number(), c.number) << c.input;
    }
    // An unclosed bracket, an IPv4 part above 255 and a port one above the 16-bit maximum of 65535
    // must all be refused.
    EXPECT_FALSE(Url::parse("http://[::1/"));
    EXPECT_FALSE(Url::parse("http://256.0.0.1/"));
    EXPECT_FALSE(Url::parse("http://h:65536/"));
}

TEST(UrlComponents, AbsentAndEmptyPartsAreTold) {
    const auto https = Url::parse("HTTPS://example.com");
    ASSERT_TRUE(https);
    EXPECT_EQ(https->href(), "https://example.com/");  // a special URL always has a path
    EXPECT_EQ(https->scheme(), "https");

    const auto mail = Url::parse("mailto:a@b.c");
    ASSERT_TRUE(mail);
    EXPECT_FALSE(mail->has_host());
    EXPECT_TRUE(mail->has_opaque_path());

    const auto file = Url::parse("file:///etc/hosts");
    ASSERT_TRUE(file);
    // A file URL has a host that is empty, whereas the mailto URL above has none, so callers need
    // has_host to tell the two apart.
    EXPECT_TRUE(file->has_host());
    EXPECT_EQ(file->hostname(), "");

    // The bare "?" and "#" make the query and fragment present but empty. search() and hash()
    // return "" in that case too, so only the has_ methods show the difference.
    const auto creds = Url::parse("https://:secret@h/?#");
    ASSERT_TRUE(creds);
    EXPECT_EQ(creds->username(), "");
    EXPECT_EQ(creds->password(), "secret");
    EXPECT_TRUE(creds->has_query());
    EXPECT_TRUE(creds->has_fragment());
    EXPECT_EQ(creds->search(), "");
    EXPECT_EQ(creds->hash(), "");

    // Malformed UTF-8 reads as U+FFFD, as a browser decodes it.
    const auto bytes = Url::parse("https://h/a\xFF" "b");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->pathname(), "/a%EF%BF%BDb");
    // The tab between "b" and "c" is removed by the parser and leaves no trace in the path.
    const auto cut = Url::parse("https://h/a\xE2\x82" "b\tc");  // a cut sequence is one replacement
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->pathname(), "/a%EF%BF%BDbc");
    // In a host the replacement character is not allowed, so the same bad byte that a path accepts
    // makes parsing fail here.
    EXPECT_FALSE(Url::parse("https://h\xFF/"));
}

}  // namespace
