#include "handlers/routes.h"

namespace kes::server {
void add_workspace_routes(Router&) {}
void add_work_routes(Router&) {}
void add_timer_routes(Router&) {}
void add_development_routes(Router&) {}
void add_activity_routes(Router&) {}
void add_export_routes(Router&) {}
}  // namespace kes::server
