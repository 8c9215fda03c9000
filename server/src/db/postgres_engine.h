#pragma once
// The hosted engine: a PostgreSQL database through libpq, shared by several
// server instances. Statements written with ? placeholders are sent with
// numbered ones; every value is bound with its type, never spliced into SQL.

#include <memory>
#include <string>

#include "db/engine.h"
#include "kes/result.h"

namespace kes::server::db {

// `url` is a libpq connection URI without a password (that comes from
// PGPASSWORD or a password file); a URL check_database_url refuses is a
// StorageError naming why.
[[nodiscard]] std::unique_ptr<Session> open_postgres(const std::string& url);

// Refuses a URL libpq cannot read, one of another scheme, and one that holds a
// password (a command line is visible to every user of the machine). The
// message never repeats the URL.
[[nodiscard]] kes::Result<void> check_database_url(const std::string& url);

// `sql` with its ? placeholders numbered $1, $2, … (quoted text left alone).
[[nodiscard]] std::string numbered_placeholders(std::string_view sql);

}  // namespace kes::server::db
