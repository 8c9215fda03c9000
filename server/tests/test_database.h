#pragma once
// The engine the server suite runs on: PostgreSQL when KES_TEST_DATABASE_URL
// names a cluster's maintenance database (the test command starts a
// throwaway one), else SQLite under each test's own data folder.

#include <filesystem>
#include <optional>
#include <string>

#include "db/engine.h"

namespace kes::server::testing {

[[nodiscard]] bool on_postgres();

// A fresh, empty database on the test cluster for one test, dropped at the
// end; nothing on SQLite.
class TestDatabase {
public:
    TestDatabase();
    ~TestDatabase();
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // The database's connection URI; nullopt on SQLite.
    [[nodiscard]] const std::optional<std::string>& url() const { return url_; }
    // This database, or on SQLite the file `sqlite_file`.
    [[nodiscard]] db::Location location(const std::filesystem::path& sqlite_file) const {
        if (url_) return {db::EngineKind::postgres, {}, *url_};
        return {db::EngineKind::sqlite, sqlite_file, {}};
    }

private:
    std::string name_;
    std::optional<std::string> url_;
};

}  // namespace kes::server::testing
