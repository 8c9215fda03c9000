// The kes tool against the real workspace server, as a developer and a CI
// machine use it: projects, linking a real Git repository, the timer, the
// commit context with its preview, and the refusals.

#include <gtest/gtest.h>

#include <set>

#include "calendar.h"
#include "kes/git_context.h"
#include "tool_fixture.h"

namespace kes::testing {
namespace {

class ToolOnServer : public ::testing::Test {
protected:
    ToolOnServer() : desktop_(server_.demo_token()), credential_(server_.cli_credential(desktop_)), kes_(server_, credential_) {}

    // A repository with a hosted remote and `commits` commits from 2021.
    std::filesystem::path repository(const std::string& remote, int commits = 0) {
        const auto folder = dir_ / ("repo" + std::to_string(++repositories_));
        std::filesystem::create_directories(folder);
        sh(folder, "git init -q -b main . && git config user.name Dev && git config user.email dev@example.com");
        if (!remote.empty()) sh(folder, "git remote add origin " + shell_quote(remote));
        for (int i = 1; i <= commits; ++i) {
            const std::string when = "2021-03-0" + std::to_string(i) + "T10:00:00+02:00";
            sh(folder, "GIT_AUTHOR_DATE=" + when + " GIT_COMMITTER_DATE=" + when +
                           " git commit -q --allow-empty -m " + shell_quote("Fix billing rounding " + std::to_string(i)));
        }
        return folder;
    }

    void commit_at(const std::filesystem::path& folder, cli::SystemSeconds at, const std::string& subject) {
        const std::string when = "@" + std::to_string(at.time_since_epoch().count()) + "+0000";
        sh(folder, "GIT_AUTHOR_DATE=" + when + " GIT_COMMITTER_DATE=" + when +
                       " git commit -q --allow-empty -m " + shell_quote(subject));
    }

    std::vector<Json> projects() { return active_projects(server_.snapshot(desktop_)); }

    Json linked_repository(const std::string& identity) {
        for (const auto& r : server_.request("GET", "/api/v1/repositories", desktop_).body) {
            if (r.at("identity") == identity) return r;
        }
        return nullptr;
    }

    TempDir dir_;
    int repositories_ = 0;
    ServerProcess server_;
    std::string desktop_;
    std::string credential_;
    Tool kes_;
};

TEST_F(ToolOnServer, ProjectsListsActiveProjectsAsTableAndJson) {
    const auto expected = projects();
    ASSERT_FALSE(expected.empty());

    auto as_json = kes_({"projects", "--json"});
    ASSERT_EQ(as_json.exit_code, 0) << as_json.err;
    const auto listed = Json::parse(as_json.out);
    ASSERT_EQ(listed.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listed[i], Json({{"id", expected[i]["id"]},
                                   {"client", expected[i]["client_name"]},
                                   {"name", expected[i]["name"]},
                                   {"model", expected[i]["model"]}}));
    }

    auto table = kes_({"projects"});
    ASSERT_EQ(table.exit_code, 0) << table.err;
    EXPECT_TRUE(table.out.starts_with("ID")) << table.out;
    for (const auto& p : expected) {
        const std::string id = p["id"], name = p["name"];
        EXPECT_NE(table.out.find(id), std::string::npos);
        EXPECT_NE(table.out.find(name), std::string::npos);
    }
    EXPECT_EQ(table.err, "");
}

TEST_F(ToolOnServer, LinkSendsOnlyTheSanitisedIdentity) {
    const auto all = projects();
    ASSERT_GE(all.size(), 2u);
    const std::string project = all[0]["id"], other = all[1]["id"];
    const auto folder = repository("ssh://git:secret@github.com:22/team/app.git/", 1);
    std::filesystem::create_directories(folder / "src/deep");

    // From a subfolder, as developers do.
    auto linked = kes_({"link", "--project", project}, {.folder = folder / "src/deep"});
    ASSERT_EQ(linked.exit_code, 0) << linked.err;
    EXPECT_EQ(linked.out, "Linked github.com/team/app to project " + project + ".\n");
    const auto record = linked_repository("github.com/team/app");
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record["project_id"], project);
    EXPECT_EQ(record.dump().find(folder.string()), std::string::npos);

    // Linking again to the same project is fine; another project is not silently ignored.
    EXPECT_EQ(kes_({"link", "--project=" + project}, {.folder = folder}).exit_code, 0);
    auto moved = kes_({"link", "--project", other}, {.folder = folder});
    EXPECT_EQ(moved.exit_code, 1);
    EXPECT_EQ(moved.err, "kes: This repository is already linked to another project. Change its project in the "
                         "workspace, under Development.\n");
    EXPECT_EQ(linked_repository("github.com/team/app")["project_id"], project);
}

TEST_F(ToolOnServer, LinkRefusesFoldersWithoutAHostedRemote) {
    struct Case {
        std::string remote;
        std::string message;
    };
    const std::string project = projects().at(0)["id"];
    const auto linked_before = server_.request("GET", "/api/v1/repositories", desktop_).body.size();
    for (const auto& [remote, message] : {
             Case{"", "This folder is not in a Git repository with a remote named \"origin\"."},
             Case{"/srv/git/app.git", "Use a hosted repository remote; local paths are never uploaded."},
             Case{"git@github.com:app.git", "Remote is not a safe hosted repository identity."},
         }) {
        auto run = kes_({"link", "--project", project}, {.folder = repository(remote)});
        EXPECT_EQ(run.exit_code, 1) << remote;
        EXPECT_EQ(run.err, "kes: " + message + "\n") << remote;
    }
    // Not a repository at all.
    auto outside = kes_({"link", "--project", project}, {.folder = dir_.path()});
    EXPECT_EQ(outside.exit_code, 1);
    EXPECT_EQ(server_.request("GET", "/api/v1/repositories", desktop_).body.size(), linked_before);
}

TEST_F(ToolOnServer, TimerStartsOnTheLinkedProjectAndWalksThroughItsStates) {
    const auto all = projects();
    const std::string project = all[0]["id"], project_name = all[0]["name"];
    const std::string other = all[1]["id"], other_name = all[1]["name"];
    const auto folder = repository("git@github.com:team/app.git");
    ASSERT_EQ(kes_({"link", "--project", project}, {.folder = folder}).exit_code, 0);

    // The demo workspace's own timer runs; stopping it records its time.
    const auto demo_timer = server_.snapshot(desktop_)["timer"];
    ASSERT_TRUE(demo_timer.is_object());
    auto demo = kes_({"status"});
    ASSERT_EQ(demo.exit_code, 0) << demo.err;
    EXPECT_TRUE(demo.out.starts_with("Running  ")) << demo.out;
    EXPECT_NE(demo.out.find(demo_timer["project_name"].get<std::string>()), std::string::npos);
    const auto entries_before = server_.snapshot(desktop_)["entries"].size();
    auto stopped_demo = kes_({"stop"});
    ASSERT_EQ(stopped_demo.exit_code, 0) << stopped_demo.err;
    EXPECT_EQ(server_.snapshot(desktop_)["entries"].size(), entries_before + 1);
    auto idle = kes_({"status"});
    ASSERT_EQ(idle.exit_code, 0) << idle.err;
    EXPECT_EQ(idle.out, "Idle: no timer is running.\n");

    auto started = kes_({"start", "--description", "Account permissions"}, {.folder = folder});
    ASSERT_EQ(started.exit_code, 0) << started.err;
    EXPECT_TRUE(started.out.starts_with("Running  0:00:0")) << started.out;
    auto timer = server_.snapshot(desktop_)["timer"];
    EXPECT_EQ(timer["project_id"], project);
    EXPECT_EQ(timer["description"], "Account permissions");

    auto running = kes_({"status"});
    EXPECT_NE(running.out.find("Running"), std::string::npos);
    auto running_json = kes_({"status", "--json"});
    ASSERT_EQ(running_json.exit_code, 0) << running_json.err;
    const auto status = Json::parse(running_json.out);
    EXPECT_EQ(status["state"], "running");
    EXPECT_EQ(status["project"], project_name);
    EXPECT_EQ(status["description"], "Account permissions");
    EXPECT_TRUE(status["elapsed_seconds"].is_number_integer());
    EXPECT_NE(running.out.find(project_name), std::string::npos);
    EXPECT_NE(running.out.find("\"Account permissions\""), std::string::npos);

    auto paused = kes_({"pause"});
    ASSERT_EQ(paused.exit_code, 0) << paused.err;
    EXPECT_TRUE(kes_({"status"}).out.starts_with("Paused   0:00:0"));
    EXPECT_EQ(server_.snapshot(desktop_)["timer"]["state"], "paused");
    auto again = kes_({"pause"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err, "kes: The timer is already paused.\n");
    ASSERT_EQ(kes_({"resume"}).exit_code, 0);
    EXPECT_EQ(server_.snapshot(desktop_)["timer"]["state"], "running");

    // Starting while a timer runs switches it, here away from the linked project.
    auto switched = kes_({"start", "--project", other}, {.folder = folder});
    ASSERT_EQ(switched.exit_code, 0) << switched.err;
    EXPECT_NE(switched.out.find(other_name), std::string::npos);
    EXPECT_EQ(server_.snapshot(desktop_)["timer"]["project_id"], other);

    auto stopped = kes_({"stop"});
    ASSERT_EQ(stopped.exit_code, 0) << stopped.err;
    EXPECT_TRUE(stopped.out.starts_with("Recorded 0:00:0")) << stopped.out;
    EXPECT_NE(stopped.out.find(" on " + other_name), std::string::npos) << stopped.out;
    EXPECT_TRUE(stopped.out.ends_with(" as a time entry.\n")) << stopped.out;
    auto idle_json = kes_({"status", "--json"});
    ASSERT_EQ(idle_json.exit_code, 0) << idle_json.err;
    EXPECT_EQ(Json::parse(idle_json.out), Json({{"state", "idle"}}));
    EXPECT_TRUE(server_.snapshot(desktop_)["timer"].is_null());
    auto stop_again = kes_({"stop"});
    EXPECT_EQ(stop_again.exit_code, 1);
    EXPECT_EQ(stop_again.err, "kes: No timer is running.\n");
}

TEST_F(ToolOnServer, StartWithoutALinkSaysHowToChooseAProject) {
    const auto timer = server_.snapshot(desktop_)["timer"];
    auto unlinked = kes_({"start"}, {.folder = repository("https://github.com/team/unlinked")});
    EXPECT_EQ(unlinked.exit_code, 1);
    EXPECT_EQ(unlinked.err, "kes: github.com/team/unlinked is not linked to a project. Run kes link --project "
                            "<project-id>, or pass --project.\n");
    EXPECT_EQ(server_.snapshot(desktop_)["timer"], timer);
}

TEST_F(ToolOnServer, ContextShowsThePreviewAndUploadsOnlyWhenConfirmed) {
    const auto folder = repository("git@github.com:team/app.git", 3);
    const auto expected = to_json(*git_context(folder, "2021-01-01", {}));
    ASSERT_EQ(expected["commits"].size(), 3u);
    const auto suggested = [&] {
        std::set<std::string> refs;
        const auto snapshot = server_.snapshot(desktop_);
        for (const auto& s : snapshot["suggestions"]) refs.insert(s["commit_ref"].get<std::string>());
        return refs;
    };
    const auto before = suggested();

    // No terminal and no --yes: the preview is shown, nothing is sent.
    auto preview = kes_({"context", "--since", "2021-01-01"}, {.folder = folder});
    EXPECT_EQ(preview.exit_code, 1);
    EXPECT_EQ(preview.out, expected.dump(2) + "\n");
    EXPECT_NE(preview.err.find("Exactly what will be shared"), std::string::npos);
    EXPECT_NE(preview.err.find("Nothing was uploaded."), std::string::npos);
    EXPECT_EQ(suggested(), before);

    auto uploaded = kes_({"context", "--since=2021-01-01", "--subjects", "--branches", "--yes"}, {.folder = folder});
    ASSERT_EQ(uploaded.exit_code, 0) << uploaded.err;
    const auto with_subjects = to_json(*git_context(folder, "2021-01-01", {.subjects = true, .branches = true}));
    EXPECT_TRUE(uploaded.out.starts_with(with_subjects.dump(2) + "\n"));
    EXPECT_NE(uploaded.out.find("Uploaded 3 commits of github.com/team/app. New suggestions to review: 3."), std::string::npos) << uploaded.out;
    EXPECT_EQ(with_subjects["commits"][0]["branch"], "main");
    const auto after = suggested();
    for (const auto& commit : expected["commits"]) EXPECT_TRUE(after.contains(commit["ref"].get<std::string>()));

    // The default window is the last seven days, which holds none of these commits.
    auto recent = kes_({"context", "--yes"}, {.folder = folder});
    ASSERT_EQ(recent.exit_code, 0) << recent.err;
    EXPECT_NE(recent.out.find("\"commits\": []"), std::string::npos);
}

// The named day counts from its start in the workspace's zone, not from this
// machine's time of day on it: a commit at 00:30 in the zone is in, one at
// 23:30 the evening before is out.
TEST_F(ToolOnServer, SinceCountsFromTheStartOfTheDayInTheWorkspacesZone) {
    const auto zone = server_.snapshot(desktop_)["workspace"]["timezone"].get<std::string>();
    const auto start = *cli::start_of_day(*cli::read_date("2024-03-05"), zone);
    const auto folder = repository("git@github.com:team/zones.git");
    commit_at(folder, start - std::chrono::minutes(30), "before");
    commit_at(folder, start + std::chrono::minutes(30), "after");
    auto preview = kes_({"context", "--since", "2024-03-05", "--subjects"}, {.folder = folder});
    const auto shown = Json::parse(preview.out.substr(0, preview.out.rfind('}') + 1));
    std::vector<std::string> subjects;
    for (const auto& c : shown["commits"]) subjects.push_back(c["subject"]);
    EXPECT_EQ(subjects, std::vector<std::string>({"after"})) << zone;
}

TEST_F(ToolOnServer, CliCredentialCannotReachAnotherWorkspaceOrItsOwnMoneyAndSettings) {
    // Another demo workspace on the same server.
    const auto foreign = server_.demo_token();
    const std::string foreign_project = active_projects(server_.snapshot(foreign)).at(0)["id"];
    const auto folder = repository("git@github.com:team/app.git");
    const auto foreign_timer = server_.snapshot(foreign)["timer"];

    auto start = kes_({"start", "--project", foreign_project});
    EXPECT_EQ(start.exit_code, 1);
    EXPECT_NE(start.err.find("not found"), std::string::npos) << start.err;
    auto link = kes_({"link", "--project", foreign_project}, {.folder = folder});
    EXPECT_EQ(link.exit_code, 1);
    EXPECT_EQ(link.err, "kes: This project was not found.\n");
    EXPECT_EQ(server_.snapshot(foreign)["timer"], foreign_timer);
    auto listed = kes_({"projects", "--json"});
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    for (const auto& p : Json::parse(listed.out)) EXPECT_NE(p["id"], foreign_project);

    // The credential the tool holds is refused wherever money, settings or devices change.
    struct Case {
        std::string method, path;
        Json body;
    };
    const auto sessions = server_.request("GET", "/api/v1/development-sessions", desktop_).body;
    const std::string session = sessions.empty() ? "00000000-0000-4000-8000-000000000000" : sessions[0]["id"].get<std::string>();
    for (const auto& [method, path, body] : {
             Case{"PUT", "/api/v1/settings", Json{{"name", "Mine now"}, {"businessEmail", "a@example.com"}, {"timezone", "UTC"}, {"defaultRate", 1}}},
             Case{"POST", "/api/v1/devices", Json{{"name", "My desktop"}, {"kind", "desktop"}}},
             Case{"POST", "/api/v1/sessions/revoke", Json::object()},
             Case{"GET", "/api/v1/exports/payments", nullptr},
             Case{"POST", "/api/v1/development-sessions/" + session + "/approve", Json::object()},
             Case{"POST", "/api/v1/entries", Json::object()},
         }) {
        auto answer = server_.request(method, path, credential_, body);
        EXPECT_EQ(answer.status, 403) << method << " " << path;
        EXPECT_EQ(answer.body["error"]["code"], "FORBIDDEN") << method << " " << path;
    }
}

TEST_F(ToolOnServer, WrongTokenAndUnreachableServerFailWithTheReason) {
    auto wrong = Tool(server_, "ks_not-a-real-credential")({"status"});
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_EQ(wrong.err, "kes: Sign in to continue. The credential was refused: it may be expired or revoked. Run "
                         "kes login with a new CLI credential.\n");
    EXPECT_EQ(wrong.out, "");

    // A port that was just in use and is closed now.
    std::string closed_url;
    {
        ServerProcess gone;
        closed_url = gone.api_url();
    }
    // Every command names the address and the cause in the same words.
    for (const auto& args : std::vector<std::vector<std::string>>{{"projects"}, {"status"}, {"stop"}, {"login"}}) {
        auto down = Tool(closed_url, credential_)(args, {.input = credential_ + "\n"});
        EXPECT_EQ(down.exit_code, 1) << args[0];
        EXPECT_EQ(down.err, "kes: Cannot reach the workspace at " + closed_url +
                                "/: connection refused (is the server running?).\n") << args[0];
    }
    auto nameless = Tool("https://kestrum-test.invalid", credential_)({"status"});
    EXPECT_EQ(nameless.err, "kes: Cannot reach the workspace at https://kestrum-test.invalid/: name not found.\n");

    auto anonymous = Tool(server_, "")({"projects"});
    EXPECT_EQ(anonymous.exit_code, 1);
    EXPECT_NE(anonymous.err.find("Not logged in. Run kes login"), std::string::npos) << anonymous.err;
}

TEST(Tool, CommandLineMistakesExitWithUsage) {
    const Tool kes("http://127.0.0.1:9", "ks_unused");
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    for (const auto& [args, message] : {
             Case{{}, "Usage: kes <command> [options]"},
             Case{{"frobnicate"}, "Unknown command \"frobnicate\""},
             Case{{"login", "ks_secret"}, "kes login takes no arguments besides its options."},
             Case{{"login", "--token", "ks_secret"}, "Unknown option \"--token\""},
             Case{{"link"}, "kes link needs --project"},
             Case{{"link", "--project"}, "--project needs a value"},
             Case{{"start", "--project", "a", "--project", "b"}, "--project was given twice"},
             Case{{"projects", "--json=yes"}, "Unknown option \"--json=yes\""},
             Case{{"--json", "projects"}, "Give a command before its options"},
             Case{{"status", "-v"}, "Unknown option \"-v\""},
             Case{{"start", "--project", "42"}, "--project takes a project id"},
             Case{{"link", "--project", "3f2b8c1e-5d4a-4b6e-9c7d"}, "--project takes a project id"},
             Case{{"context", "--since", "2021/01/01"}, "Use --since YYYY-MM-DD"},
             Case{{"context", "--since", "2026-02-30"}, "Use --since YYYY-MM-DD, a day that exists"},
             Case{{"context", "--since", "2026-13-45"}, "Use --since YYYY-MM-DD, a day that exists"},
         }) {
        auto run = kes(args);
        const auto label = args.empty() ? std::string("(none)") : args[0] + " …";
        EXPECT_EQ(run.exit_code, 2) << label;
        EXPECT_NE(run.err.find(message), std::string::npos) << label << ": " << run.err;
        EXPECT_EQ(run.err.find("ks_secret"), std::string::npos) << "a credential is never echoed";
        EXPECT_EQ(run.out, "");
    }
}

TEST(Tool, EveryCommandHasHelp) {
    const Tool kes("http://127.0.0.1:9", "");
    auto overview = kes({"--help"});
    ASSERT_EQ(overview.exit_code, 0);
    for (const std::string command :
         {"login", "logout", "projects", "link", "start", "stop", "pause", "resume", "status", "context"}) {
        EXPECT_NE(overview.out.find("\n  " + command + " "), std::string::npos) << command;
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {command, "--help"}, {"help", command}, {command, "-h", "--bogus"}}) {
            auto run = kes(args);
            EXPECT_EQ(run.exit_code, 0) << command;
            EXPECT_TRUE(run.out.starts_with("Usage: kes " + command)) << command << ": " << run.out;
        }
    }
}

}  // namespace
}  // namespace kes::testing
