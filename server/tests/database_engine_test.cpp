// The database engines: how statements are spelt for PostgreSQL, start-up
// faults named in one line, instances migrating one database at once, and a
// lost connection answered with 503 and opened again.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "app/app.h"
#include "db/dialect.h"
#include "db/migrations.h"
#include "db/postgres_engine.h"
#include "temp_dir.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

TEST(PostgresSql, PlaceholdersAreNumberedOutsideQuotedTextOnly) {
    const std::pair<const char*, const char*> cases[] = {
        {"SELECT a FROM t WHERE b = ? AND c = ?", "SELECT a FROM t WHERE b = $1 AND c = $2"},
        {"SELECT '?', \"odd?name\" FROM t WHERE b = ?", "SELECT '?', \"odd?name\" FROM t WHERE b = $1"},
        {"SELECT 'it''s ?' || ?", "SELECT 'it''s ?' || $1"},
        {"SELECT 1", "SELECT 1"},
    };
    for (const auto& [sql, expected] : cases) EXPECT_EQ(db::numbered_placeholders(sql), expected) << sql;
}

TEST(PostgresSql, MigrationIntegersAreSixtyFourBitWholeWordsOnly) {
    const std::string step = "CREATE TABLE t (n INTEGER NOT NULL, big_INTEGER_x TEXT, m INTEGER);";
    EXPECT_EQ(db::dialect::migration_text(db::EngineKind::postgres, step),
              "CREATE TABLE t (n BIGINT NOT NULL, big_INTEGER_x TEXT, m BIGINT);");
    EXPECT_EQ(db::dialect::migration_text(db::EngineKind::sqlite, step), step);
}

// The server executable run to its end; what it printed (both streams) and its exit code.
struct Ended {
    int code = -1;
    std::string output;
};

Ended run_server(const std::string& environment, const std::string& arguments) {
    const std::string command =
        "env " + environment + " " + KES_SERVER_BINARY + " --port 0 --quiet " + arguments + " 2>&1 </dev/null";
    Ended ended;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return ended;
    std::array<char, 4096> buffer{};
    std::size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) ended.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    ended.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return ended;
}

// KES_TEST_DATABASE_URL with another user in it.
std::string cluster_url_as(const std::string& user) {
    const std::string url = std::getenv("KES_TEST_DATABASE_URL");
    const auto start = url.find("://") + 3;
    return url.substr(0, start) + user + url.substr(url.find('@', start));
}

void set_schema_version(db::Connection& db, int version) {
    db.exec("INSERT INTO schema_migrations (version, applied_at) VALUES (?, 0)", version);
}

TEST(DatabaseStartup, EachFaultEndsStartUpWithOneLineNamingItsCause) {
    kes::testing::TempDir dir;
    const std::string data = "--data " + (dir.path() / "data").string() + " --ui " + (dir.path() / "no-ui").string();
    struct Case {
        const char* what;
        std::string environment;
        std::string arguments;
        std::string says;
        std::string secret;  // never printed
    };
    std::vector<Case> cases = {
        {"another scheme", "", "--database mysql://me@127.0.0.1/kes", "The database URL must start with postgresql://.",
         ""},
        {"an unreadable URL", "", "--database 'postgresql://me@127.0.0.1/kes?colour=blue'",
         "The database URL is not valid: invalid URI query parameter: \"colour\"", ""},
        {"a password in the URL", "", "--database postgresql://me:hunter2-secret@127.0.0.1/kes",
         "The database URL holds a password. Give it in PGPASSWORD or a password file instead.", "hunter2-secret"},
        {"nothing listening", "", "--database 'postgresql://me@127.0.0.1:1/kes?connect_timeout=5'",
         "Cannot connect to the database: connection to server at \"127.0.0.1\", port 1 failed: Connection refused",
         ""},
        {"a backup of PostgreSQL", "", "--database postgresql://me@127.0.0.1/kes --backup " + (dir.path() / "b").string(),
         "--backup copies the SQLite file only. Back up a PostgreSQL database with pg_dump", ""},
    };
    // A database a newer server migrated: on the engine under test.
    const TestDatabase newer;
    {
        Options options;
        options.data_dir = dir.path() / "newer";
        options.database_url = newer.url();
        std::filesystem::create_directories(options.data_dir);
        db::Connection db(database_location(options));
        db::migrate(db);
        set_schema_version(db, 999);
        const std::string where = newer.url() ? "--database " + *newer.url() : "--data " + options.data_dir.string();
        cases.push_back({"a newer schema", "", where, "The database was made by a newer kestrum-server (schema version 999",
                         ""});
    }
    if (on_postgres() && std::getenv("KES_TEST_PASSWORD_ROLE") != nullptr) {
        const std::string role = std::getenv("KES_TEST_PASSWORD_ROLE");
        cases.push_back({"a wrong password", "PGPASSWORD=wrong-horse-battery", "--database " + cluster_url_as(role),
                         "password authentication failed for user \"" + role + "\"", "wrong-horse-battery"});
    }
    for (const auto& c : cases) {
        const auto ended = run_server(c.environment, data + " " + c.arguments);
        EXPECT_NE(ended.code, 0) << c.what;
        const auto first_line = ended.output.substr(0, ended.output.find('\n'));
        EXPECT_TRUE(first_line.starts_with("kestrum-server: ")) << c.what << ": " << ended.output;
        EXPECT_NE(first_line.find(c.says), std::string::npos) << c.what << ": " << ended.output;
        EXPECT_EQ(ended.output.find('\n'), ended.output.size() - 1) << c.what << ": one line\n" << ended.output;
        if (!c.secret.empty()) {
            EXPECT_EQ(ended.output.find(c.secret), std::string::npos) << c.what;
        }
    }
}

TEST(DatabaseStartup, InstancesStartingAtOnceOnAnEmptyDatabaseApplyEachMigrationOnce) {
    kes::testing::TempDir dir;
    const TestDatabase database;
    Options options;
    options.port = 0;
    options.quiet = true;
    share_database(options, dir.path() / "data", database);
    options.ui_dir = (dir.path() / "no-ui").string();
    options.issuance_interval = std::chrono::hours(1);
    options.digest_interval = std::chrono::hours(1);
    constexpr int kInstances = 4;
    std::vector<std::unique_ptr<App>> apps(kInstances);
    std::vector<std::string> failures(kInstances);
    std::vector<std::thread> starting;
    for (int i = 0; i < kInstances; ++i) {
        starting.emplace_back([&, i] {
            try {
                apps[static_cast<std::size_t>(i)] = std::make_unique<App>(options);
            } catch (const std::exception& e) {
                failures[static_cast<std::size_t>(i)] = e.what();
            }
        });
    }
    for (auto& t : starting) t.join();
    for (const auto& failure : failures) EXPECT_EQ(failure, "");
    auto db = apps[0]->pool().acquire();
    auto cur = db->query("SELECT COUNT(*), COUNT(DISTINCT version), MAX(version) FROM schema_migrations");
    ASSERT_TRUE(cur.next());
    EXPECT_EQ(cur.get<std::int64_t>(0), cur.get<std::int64_t>(2));
    EXPECT_EQ(cur.get<std::int64_t>(1), cur.get<std::int64_t>(2));
    EXPECT_GT(cur.get<std::int64_t>(2), 9);
}

// Ends every session of the test database but the caller's, as a database
// restart or a network cut would.
void cut_connections(const std::string& database_url) {
    db::Connection admin(db::Location{db::EngineKind::postgres, {}, database_url});
    auto cut = admin.query(
        "SELECT COUNT(*) FROM (SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
        "WHERE datname = current_database() AND pid <> pg_backend_pid()) AS ended");
    ASSERT_TRUE(cut.next());
    EXPECT_GT(cut.get<std::int64_t>(0), 0);
}

TEST(DatabaseConnection, ALostConnectionFailsItsRequestWith503AndIsOpenedAgain) {
    if (!on_postgres()) GTEST_SKIP() << "a SQLite file has no connection to lose";
    TestServer server;
    const auto token = server.demo_token();
    ASSERT_EQ(server.get(snapshot_path(), bearer(token)).status, 200);
    cut_connections(*server.app().options().database_url);

    const auto failed = server.post("/api/v1/clients", {{"name", "Lost"}, {"email", "lost@example.com"}},
                                    bearer(token));
    EXPECT_EQ(failed.status, 503) << failed.text;
    EXPECT_EQ(failed.code(), "DATABASE_UNAVAILABLE");
    // Every pooled connection that was cut answers once; then they are open again.
    Response again;
    for (int i = 0; i < 20 && again.status != 201; ++i) {
        again = server.post("/api/v1/clients", {{"name", "Lost"}, {"email", "lost@example.com"}}, bearer(token));
        if (again.status != 201) {
            EXPECT_EQ(again.status, 503) << again.text;
        }
    }
    EXPECT_EQ(again.status, 201);
    const auto snapshot = server.get(snapshot_path(), bearer(token));
    ASSERT_EQ(snapshot.status, 200);
    int lost = 0;
    for (const auto& c : snapshot.body["clients"]) lost += c["name"] == "Lost" ? 1 : 0;
    EXPECT_EQ(lost, 1) << "the failed write left nothing behind";
}

}  // namespace
}  // namespace kes::server::testing
