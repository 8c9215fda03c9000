#pragma once
// The demonstration workspace: fictional clients, projects of every billing
// model, tasks, a week of entries, a running timer, repositories with branch
// rules, suggested development sessions, commit suggestions and notifications.
// Runs inside the caller's transaction.

#include <string>

#include "db/database.h"
#include "util/time.h"

namespace kes::server {

// Creates and seeds a new demo workspace; returns its id.
[[nodiscard]] std::string seed_demo_workspace(db::Connection& db, Seconds now);

}  // namespace kes::server
