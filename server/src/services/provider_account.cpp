/*
 * Ties a workspace to its own Stripe account and records whether that account can take payments.
 * Both public calls pass one shared gate that reads the workspace and its stored account, then
 * talk to Stripe, then store the outcome in a separate write transaction. The stored account id is
 * what links them: the first saves it, and the second has nothing to ask about until it exists.
 */
#include "services/provider_account.h"

#include "providers/stripe_api.h"
#include "storage/accounts_store.h"
#include "storage/payment_store.h"

namespace kes::server::provider_account {
namespace {

std::unexpected<ApiError> unavailable() {
    return api_error(502, "PROVIDER_UNAVAILABLE", "The payment provider could not be reached. Try again in a moment.");
}

// The workspace's account, or why the provider must not be asked.
Outcome<std::optional<store::ProviderAccountRow>> current(db::Connection& db,
                                                          const providers::ProviderSettings& settings,
                                                          const std::string& ws) {
    // This transaction lives only as long as the function, which is how the callers reach Stripe
    // without holding one.
    db::Transaction read(db, false);
    const auto workspace = store::find_workspace(db, ws);
    if (!workspace) return not_found("This workspace was not found.");
    // Checked ahead of the keys, so a demo workspace gets this answer even on a server with no
    // keys configured.
    if (workspace->mode == WorkspaceMode::Demo) return conflict("Demo mode never calls Stripe.");
    if (!settings.configured()) {
        return api_error(503, "PROVIDER_NOT_CONFIGURED",
                         "Stripe sandbox keys are not configured on this server. See docs/STRIPE.md.");
    }
    // Success holding an empty optional means no account is stored yet, so callers test the
    // outcome first and the optional second.
    return store::find_provider_account(db, ws);
}

}  // namespace

Outcome<std::string> connect(db::Connection& db, const providers::ProviderSettings& settings, const std::string& ws,
                             const std::string& app_url, Seconds now) {
    auto account = current(db, settings, ws);
    if (!account) return std::unexpected(account.error());
    const providers::StripeApi api(settings);
    std::string account_id = *account ? (*account)->account_id : std::string();
    if (account_id.empty()) {
        // The last argument depends on the workspace alone, so a repeat after a failed save sends
        // the same one. The link call below mixes in the current second instead.
        const auto created =
            api.post("/v1/accounts", {{"type", "express"}, {"metadata[workspace_id]", ws}}, ws + ":account");
        if (!created.ok() || !created.body.contains("id")) return unavailable();
        account_id = created.body.value("id", "");
        db::Transaction tx(db);
        // Committed before the link is requested: if that request fails, the next call finds this
        // id and does not create a second account. The account starts as not ready, and only a
        // refresh can change that.
        store::save_provider_account(db, ws, {account_id, false}, now);
        tx.commit();
    }
    const auto link = api.post("/v1/account_links",
                               {{"account", account_id},
                                {"type", "account_onboarding"},
                                {"refresh_url", app_url + "/settings"},
                                {"return_url", app_url + "/settings"}},
                               ws + ":link:" + std::to_string(now));
    // A missing url falls back to a null value, so this one test turns away both a missing and a
    // non-text url.
    if (!link.ok() || !link.body.value("url", Json()).is_string()) return unavailable();
    return link.body.value("url", "");
}

Outcome<void> refresh(db::Connection& db, const providers::ProviderSettings& settings, const std::string& ws,
                      Seconds now) {
    auto account = current(db, settings, ws);
    if (!account) return std::unexpected(account.error());
    if (!*account) return conflict("Connect your Stripe sandbox account first.");
    const providers::StripeApi api(settings);
    const auto found = api.get("/v1/accounts/" + (*account)->account_id);
    if (!found.ok()) return unavailable();
    // Both flags must be true and an absent one counts as false: charges enabled without submitted
    // details still gives not ready. An account that was ready can therefore lose that state here.
    const bool ready = found.body.value("charges_enabled", false) && found.body.value("details_submitted", false);
    db::Transaction tx(db);
    store::save_provider_account(db, ws, {(*account)->account_id, ready}, now);
    tx.commit();
    return {};
}

}  // namespace kes::server::provider_account
