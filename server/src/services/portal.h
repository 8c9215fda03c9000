#pragma once
// The client's private invoice link. A link is a random token of 32 bytes
// whose SHA-256 alone is stored; it opens one invoice for seven days, and a
// new link for the invoice replaces the old. Through it the client sees only
// the invoice, its lines and its payments (never sources, private notes,
// timeline or other invoices), pays in the demo workspace, and saves or
// revokes a card with consent. Unknown tokens are counted per caller address
// and refused for a while past a limit.

#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain.h"
#include "providers/payment_provider.h"
#include "domain/invoices.h"
#include "domain/payments.h"

namespace kes::server::portal {

inline constexpr Seconds kLinkLifetime = 7 * 86400;

// A link made at `created_at` opens until, and not at, seven days later.
[[nodiscard]] constexpr bool link_open(Seconds expires_at, Seconds now) { return now < expires_at; }
inline constexpr Seconds kMissWindow = 600;
inline constexpr std::int64_t kMaxMisses = 30;

// A new link token for an invoice being issued, in the caller's transaction;
// it replaces any earlier link.
[[nodiscard]] std::string replace_link(db::Connection& db, const std::string& ws, const Invoice& invoice,
                                       Seconds now);

// A new link token for an issued invoice (own transaction).
[[nodiscard]] Outcome<std::string> make_link(db::Connection& db, const std::string& ws, const std::string& invoice_id,
                                             Seconds now);

struct View {
    std::string workspace_id;
    Invoice invoice;
    std::vector<InvoiceLine> lines;
    std::vector<Payment> payments;
    std::optional<PaymentProfile> saved_method;
};

// What the token opens. 404 "LINK_UNAVAILABLE" for an unknown, expired or
// replaced token and a void invoice; 429 "RATE_LIMITED" after too many unknown
// tokens from `address`.
[[nodiscard]] Outcome<View> open(db::Connection& db, const std::string& token, const std::string& address,
                                 Seconds now);

// Saves a card with consent through the invoice's provider; the page to open
// when the provider hosts the form. Needs `accepted`.
[[nodiscard]] Outcome<std::optional<std::string>> set_up_card(db::Connection& db,
                                                              const providers::ProviderFactory& providers,
                                                              const std::string& token, bool accepted,
                                                              const std::string& return_url,
                                                              const std::string& address, Seconds now);
// Ends consent to future charges; the card stays saved. Needs no box ticked.
[[nodiscard]] Outcome<void> revoke_consent(db::Connection& db, const std::string& token, const std::string& address,
                                           Seconds now);
// Demo invoices: "success" pays what is due, "decline" records a failed payment.
[[nodiscard]] Outcome<void> demo_pay(db::Connection& db, const std::string& token, const std::string& outcome,
                                     const std::string& address, Seconds now);

}  // namespace kes::server::portal
