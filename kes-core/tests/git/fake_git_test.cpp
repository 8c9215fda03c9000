// The runner against a stand-in `git` script placed first on the search path:
// every failure path, and what the child is given.

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <sstream>
#include <string>

#include "kes/git.h"
#include "process_checks.h"
#include "temp_dir.h"

namespace {

using kes::testing::TempDir;

constexpr const char* too_large = "Git metadata unavailable or exceeds the safe size limit.";

class FakeGit : public ::testing::Test {
protected:
    // Installs `body` as the script `git` in a folder that goes first on the search path.
    void install(const std::string& body) {
        auto script = dir_ / "bin/git";
        kes::testing::write_file(script, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    [[nodiscard]] std::string read(const std::string& name) const {
        std::ifstream in(dir_ / name);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    [[nodiscard]] static std::string current_path_variable() {
        const char* path = std::getenv("PATH");
        return path == nullptr ? "" : path;
    }

    TempDir dir_;
    kes::testing::ScopedEnv path_{"PATH", (dir_ / "bin").string() + ":" + current_path_variable()};
    std::size_t descriptors_before_ = kes::testing::open_descriptor_count();

    void TearDown() override {
        EXPECT_EQ(kes::testing::open_descriptor_count(), descriptors_before_) << "a descriptor leaked";
        EXPECT_TRUE(kes::testing::has_no_child()) << "a child process was left behind";
    }
};

TEST_F(FakeGit, PassesTheHardenedArgumentsAndEnvironment) {
    kes::testing::ScopedEnv prompt("GIT_TERMINAL_PROMPT", "1");
    kes::testing::ScopedEnv kept("KES_RUNNER_CHECK", "kept");
    install(R"sh(printf '%s\n' "$@" > "${0%/bin/git}/args"
printf 'prompt=%s locks=%s kept=%s\n' "$GIT_TERMINAL_PROMPT" "$GIT_OPTIONAL_LOCKS" "$KES_RUNNER_CHECK"
printf 'stdin=%s stderr=%s\n' "$(readlink /proc/$$/fd/0)" "$(readlink /proc/$$/fd/2)")sh");
    // A folder whose name is not valid UTF-8 reaches Git byte for byte.
    std::filesystem::path folder = dir_.path() / "repo\xff";

    auto output = kes::git(folder, {"log", "--format=%H x"});

    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(*output, "prompt=0 locks=0 kept=kept\nstdin=/dev/null stderr=/dev/null\n");
    EXPECT_EQ(read("args"), "-C\n" + folder.native() +
                                "\n-c\ncore.hooksPath=/dev/null\n-c\ncore.fsmonitor=false\n-c\npager.log=false\n"
                                "log\n--format=%H x\n");
}

TEST_F(FakeGit, ChildInheritsNoDescriptorBeyondTheStandardStreams) {
    // `ls` lists its own descriptors: the three standard streams and the listing
    // itself; neither the runner's pipe nor anything this process inherited.
    install("exec ls /proc/self/fd");
    auto output = kes::git(dir_.path(), {});
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(*output, "0\n1\n2\n3\n");
}

TEST_F(FakeGit, ReturnsOutputUpToSixteenMebibytesExactly) {
    install("exec head -c 16777216 /dev/zero");
    auto output = kes::git(dir_.path(), {});
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(output->size(), 16777216u);
}

TEST_F(FakeGit, FailuresGiveTheRunnersMessages) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"exec head -c 16777217 /dev/zero", too_large},         // one byte over the limit
        {"exec yes", too_large},                                // endless output: stopped by the broken pipe
        {"echo partial; exit 3", too_large},                    // non-zero exit
        {"echo partial; kill -9 $$", too_large},                // ended by a signal
        {"printf 'ok\\377\\n'", "Git output is not valid UTF-8"},  // success, but not UTF-8
        {"printf '\\300\\257'", "Git output is not valid UTF-8"},  // overlong encoding
    };
    for (const auto& c : cases) {
        install(c.script);
        auto output = kes::git(dir_.path(), {"status"});
        ASSERT_FALSE(output) << c.script;
        EXPECT_EQ(output.error(), c.message) << c.script;
        EXPECT_TRUE(kes::testing::has_no_child()) << c.script;
    }
}

TEST_F(FakeGit, ReturnsOutputExactlyAsWritten) {
    install(R"(printf 'caf\303\251\n\n  spaced  \n')");
    auto output = kes::git(dir_.path(), {});
    ASSERT_TRUE(output) << output.error();
    EXPECT_EQ(*output, "caf\xC3\xA9\n\n  spaced  \n");
}

TEST_F(FakeGit, KillsAHangingGitAndWhatItStartedAfterFiveSeconds) {
    // The script starts a helper that would also hang, as Git does with helpers.
    install("echo $$ > \"" + dir_.path().string() + "/git.pid\"\n"
            "sleep 600 &\n"
            "echo $! > \"" + dir_.path().string() + "/helper.pid\"\n"
            "echo waiting\n"
            "wait");
    auto output = kes::git(dir_.path(), {"fetch"});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), "Git metadata inspection timed out; tracking paused.");
    EXPECT_TRUE(kes::testing::process_gone(std::stoi(read("git.pid"))));
    EXPECT_TRUE(kes::testing::process_gone(std::stoi(read("helper.pid"))));
}

TEST_F(FakeGit, DoesNotWaitForALeftoverHolderOfTheOutput) {
    // Git exits at once, but a process it started in its own session keeps the
    // output pipe open; the runner gives up at the time limit instead of hanging.
    install("echo started\n"
            "setsid sleep 600 &\n"
            "echo $! > \"" + dir_.path().string() + "/holder.pid\"\n"
            "exit 0");
    auto output = kes::git(dir_.path(), {});
    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), "Git metadata inspection timed out; tracking paused.");
    ::kill(std::stoi(read("holder.pid")), SIGKILL);
}

TEST(GitMissing, GivesNotInstalled) {
    TempDir empty;
    auto no_git = empty / "bin";
    std::filesystem::create_directories(no_git);
    kes::testing::write_file(no_git / "git", "#!/bin/sh\necho not executable\n");  // not executable: skipped
    kes::testing::ScopedEnv path("PATH", no_git.string());
    auto before = kes::testing::open_descriptor_count();

    auto output = kes::git(empty.path(), {"status"});

    ASSERT_FALSE(output);
    EXPECT_EQ(output.error(), "Git is not installed");
    EXPECT_EQ(kes::testing::open_descriptor_count(), before);
    EXPECT_TRUE(kes::testing::has_no_child());
}

}  // namespace
