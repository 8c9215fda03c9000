#include "storage/demo_seed.h"

#include "storage/accounts_store.h"

namespace kes::server {

std::string seed_demo_workspace(db::Connection& db, Seconds now) {
    store::WorkspaceRow w;
    w.name = "Northwind Studio";
    w.mode = "demo";
    w.timezone = "America/New_York";
    w.default_rate = 15000;
    w.target_rate = 14000;
    w.cost_rate = 6000;
    w.capacity_seconds = 30 * 3600;
    w.business_email = "hello@northwind.example";
    w.business_address = "12 Harbour Lane\nPortland, ME 04101";
    return store::insert_workspace(db, w, now);
}

}  // namespace kes::server
