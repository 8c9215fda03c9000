// Reducing remotes to a safe host/owner/name identity.

#include <gtest/gtest.h>

#include <string>

#include "kes/remote.h"

namespace {

constexpr const char* invalid = "Invalid repository remote";
constexpr const char* no_host = "Remote has no host";
constexpr const char* local = "Use a hosted repository remote; local paths are never uploaded.";
constexpr const char* unsafe = "Remote is not a safe hosted repository identity.";

struct Case {
    std::string remote;
    std::string identity;  // empty when a message is expected
    const char* message = nullptr;
};

void check(const Case& c) {
    auto result = kes::sanitize_remote(c.remote);
    if (c.message == nullptr) {
        ASSERT_TRUE(result) << "'" << c.remote << "': " << result.error();
        EXPECT_EQ(*result, c.identity) << "'" << c.remote << "'";
    } else {
        ASSERT_FALSE(result) << "'" << c.remote << "' gave " << *result;
        EXPECT_EQ(result.error(), c.message) << "'" << c.remote << "'";
    }
}

TEST(SanitizeRemote, OneRepositoryGetsOneIdentityWhicheverWayItIsReached) {
    const Case cases[] = {
        {"git@example.com:team/app.git", "example.com/team/app"},
        {"https://example.com/team/app", "example.com/team/app"},
        {"ssh://user:secret@example.com:2222/team/app.git/", "example.com/team/app"},
        {"  git@example.com:team/app.git\n", "example.com/team/app"},
        {"\thttps://example.com/team/app ", "example.com/team/app"},
        {" ssh://user:secret@example.com:2222/team/app.git/\r\n", "example.com/team/app"},
        {"\xE2\x80\x83" "git@example.com:team/app.git", "example.com/team/app"},  // Unicode white space
        // Credentials, port, query and fragment are dropped; special hosts are lower-cased.
        {"https://token@EXAMPLE.com:8443/Team/App?tab=1#readme", "example.com/Team/App"},
        {"http://example.com//team/app", "example.com/team/app"},
        {"git+ssh://git@example.com/team/app", "example.com/team/app"},
        {"example.com:team/app", "example.com/team/app"},
        {"a@b@example.com:team/app", "example.com/team/app"},
        {"https://b\xC3\xBC" "cher.example/team/app", "xn--bcher-kva.example/team/app"},
        {"git@example.com:org/group/sub/app.git", "example.com/org/group/sub/app"},
    };
    for (const auto& c : cases) check(c);
}

TEST(SanitizeRemote, CleansTrailingSlashesAndGitSuffixes) {
    const Case cases[] = {
        {"git@example.com:team/app.git.git", "example.com/team/app"},
        {"git@example.com:team/app.git/", "example.com/team/app"},
        {"https://example.com/team/app///", "example.com/team/app"},
        {"git@example.com:team/app.github", "example.com/team/app.github"},
    };
    for (const auto& c : cases) check(c);
}

TEST(SanitizeRemote, RefusesWhatIsNoSafeHostedIdentity) {
    const std::string long_name(233, 'a');  // example.com/team/ + 233 = 250 bytes
    const Case cases[] = {
        {"git@example.com:app.git", "", unsafe},          // one level: no owner
        {"https://example.com/app", "", unsafe},
        {"git@example.com:team/../app", "", unsafe},
        {"git@a..b:team/app", "", unsafe},
        {"git@example.com:team/my app", "", unsafe},
        {"git@example.com:team/app%41", "", unsafe},
        {"git@example.com:~team/app", "", unsafe},
        {"git@example.com:team/app@v2", "", unsafe},
        {"git@example.com:t\xC3\xA9" "am/app", "", unsafe},
        {"https://example.com/team/my app", "", unsafe},  // the URL parser escapes the space as %20
        {"https://[::1]/team/app", "", unsafe},           // brackets are not in the alphabet
        {":team/app", "", unsafe},                        // empty host
        {"git@:team/app", "", unsafe},
        {"git@example.com:", "", unsafe},
        {"git@example.com:team/" + long_name, "example.com/team/" + long_name},
        {"git@example.com:team/" + long_name + "a", "", unsafe},
        {"https://example.com/team/" + long_name + ".git", "example.com/team/" + long_name},
    };
    for (const auto& c : cases) check(c);
}

TEST(SanitizeRemote, RefusesLocalPathsAndUrlsWithoutAHost) {
    const Case cases[] = {
        {"/srv/repositories/app.git", "", local},
        {"../app", "", local},
        {"app", "", local},
        {"", "", local},
        {" \n\t", "", local},
        {"file:///srv/repositories/app.git", "", no_host},
        {"file://localhost/srv/app.git", "", no_host},     // the standard empties a file URL's localhost
        {"custom:///team/app", "", no_host},               // non-special URL with an empty host
        {"custom://example.com/team/app", "example.com/team/app"},
        {"https://", "", invalid},
        {"://example.com/team/app", "", invalid},
        {"https://exa mple.com/team/app", "", invalid},
        {"https://example.com:99999/team/app", "", invalid},
        {"/srv/repositories:2024/team/app", "", local},    // a "/" before the ":" makes it a path, as for Git
        {"./team:app/x", "", local},
        {"C:\\repositories\\app", "", unsafe},              // no "://": read as scp-style
    };
    for (const auto& c : cases) check(c);
}

}  // namespace
