/*
 * Copies a SQLite database into a temporary neighbour of the target and moves it into place as the
 * last step. Both connections belong to handles that close them on every return path, and the
 * target's handle lives in an inner scope, so the new file is closed before the rename. Failures
 * come back as a failed result with a message.
 */
#include "db/backup.h"

#include <sqlite3.h>

#include <memory>
#include <system_error>

namespace kes::server::db {
namespace {

struct CloseDatabase {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using DatabaseHandle = std::unique_ptr<sqlite3, CloseDatabase>;

DatabaseHandle open(const std::filesystem::path& file, int flags) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, flags, nullptr);
    return DatabaseHandle(db);
}

}  // namespace

kes::Result<void> backup(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(source, ec)) return kes::fail("There is no database at " + source.string() + ".");
    auto from = open(source, SQLITE_OPEN_READONLY);
    // SQLite can hand back a handle even when opening failed, so a null check alone is not enough.
    if (!from || sqlite3_errcode(from.get()) != SQLITE_OK) return kes::fail("The database could not be opened.");
    sqlite3_busy_timeout(from.get(), 10000);

    auto partial = target;
    partial += ".partial";
    // Clears what an interrupted run left; a missing file is no error here.
    std::filesystem::remove(partial, ec);
    {
        auto to = open(partial, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!to || sqlite3_errcode(to.get()) != SQLITE_OK) {
            return kes::fail("The backup file " + target.string() + " could not be created.");
        }
        // The copy holds the users' books: only its owner may read it.
        std::filesystem::permissions(partial, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::replace, ec);
        sqlite3_backup* run = sqlite3_backup_init(to.get(), "main", from.get(), "main");
        if (run == nullptr) return kes::fail("The backup could not be started.");
        // One step over every page reads one snapshot of the source.
        const int rc = sqlite3_backup_step(run, -1);
        // Finishing also passes a failed step's error on to the target connection, which is
        // checked next.
        sqlite3_backup_finish(run);
        // The copied header still says WAL; switching to DELETE makes the copy a single
        // self-contained file.
        const bool ok = rc == SQLITE_DONE && sqlite3_errcode(to.get()) == SQLITE_OK &&
                        sqlite3_exec(to.get(), "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!ok) {
            // Close first, then delete the file.
            to.reset();
            std::filesystem::remove(partial, ec);
            return kes::fail("The backup failed: " + std::string(sqlite3_errstr(rc)) + ".");
        }
    }
    std::filesystem::rename(partial, target, ec);
    if (ec) return kes::fail("The backup could not be moved to " + target.string() + ".");
    return {};
}

}  // namespace kes::server::db
