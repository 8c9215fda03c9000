/*
 * Builds Git repositories by running shell commands through sh(). Call init_repository() first,
 * because add_commits() imports into the .git folder that it creates.
 */
#include "repo_fixture.h"

#include "temp_dir.h"

namespace kes::testing {

void init_repository(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    sh(folder,
       "git init -q -b main . && git config user.name 'Test Author' && "
       "git config user.email author@example.com && git config commit.gpgsign false && "
       "git config core.autocrlf false");
}

void add_commits(const std::filesystem::path& folder, int count, long first_time) {
    std::string stream;
    for (int i = 1; i <= count; ++i) {
        std::string message = "commit " + std::to_string(i);
        stream += "commit refs/heads/main\n";
        stream += "committer Test Author <author@example.com> " + std::to_string(first_time + i) + " +0200\n";
        // fast-import reads exactly this many bytes as the message, so the size must match it: for
        // i = 12, "commit 12" gives "data 9".
        stream += "data " + std::to_string(message.size()) + "\n" + message + "\n";
    }
    write_file(folder / ".git/commits.stream", stream);
    sh(folder, "git fast-import --quiet < .git/commits.stream && rm .git/commits.stream");
}

}  // namespace kes::testing
