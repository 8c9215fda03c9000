/*
 * Supplies empty registration functions; calling them leaves the router unchanged.
 */
#include "handlers/routes.h"

namespace kes::server {
void add_development_routes(Router&) {}
void add_activity_routes(Router&) {}
void add_export_routes(Router&) {}
}  // namespace kes::server
