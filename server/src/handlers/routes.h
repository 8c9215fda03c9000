/*
 * Gathers the route groups into one table: each function adds its own routes to the Router it is
 * given, and add_all_routes runs them one after another on the same Router.
 */
#pragma once
// Each file under handlers/ adds its routes to the table here.

#include "http/router.h"

namespace kes::server {

void add_account_routes(Router& router);
void add_workspace_routes(Router& router);
void add_work_routes(Router& router);
void add_timer_routes(Router& router);
void add_development_routes(Router& router);
void add_activity_routes(Router& router);
void add_export_routes(Router& router);
void add_description_routes(Router& router);
void add_billing_routes(Router& router);
void add_invoice_routes(Router& router);
void add_payment_routes(Router& router);
void add_portal_routes(Router& router);
void add_stripe_routes(Router& router);

// A new group needs a call here as well as its declaration above; with the declaration alone the
// code still builds, but this function leaves its routes out.
inline void add_all_routes(Router& router) {
    add_account_routes(router);
    add_workspace_routes(router);
    add_work_routes(router);
    add_timer_routes(router);
    add_development_routes(router);
    add_activity_routes(router);
    add_export_routes(router);
    add_description_routes(router);
    add_billing_routes(router);
    add_invoice_routes(router);
    add_payment_routes(router);
    add_portal_routes(router);
    add_stripe_routes(router);
}

}  // namespace kes::server
