#pragma once
// Numbered schema migrations, applied in order on start inside one transaction
// each; `schema_migrations` records which have run. Throws StorageError on failure.

#include "db/database.h"

namespace kes::server::db {

// Applies every migration newer than the database; returns the resulting version.
int migrate(Connection& conn);

}  // namespace kes::server::db
