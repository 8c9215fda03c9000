/*
 * Builds each answer in memory from its arguments, keeping no state. Charge results keep the
 * default end of Done, and their references derive from the operation id, so look_up() gives the
 * same reference as the charge it asks about.
 */
#include "providers/demo_provider.h"

namespace kes::server::providers {

IssueResult DemoProvider::issue(const Invoice&, const std::string& operation_id) {
    IssueResult result;
    result.reference = "demo_in_" + operation_id;
    return result;
}

ChargeResult DemoProvider::charge(const Invoice&, const PaymentProfile&, std::int64_t amount,
                                  const std::string& operation_id) {
    ChargeResult result;
    result.reference = "demo_pi_" + operation_id;
    result.amount = amount;
    return result;
}

ChargeResult DemoProvider::look_up(const PaymentOperation& operation) {
    // A demo charge is never left unknown; whatever was asked happened.
    ChargeResult result;
    result.reference = "demo_pi_" + operation.id;
    result.amount = operation.amount;
    return result;
}

SetupResult DemoProvider::set_up_card(const Invoice& invoice, const std::string&) {
    // Fills `saved` and leaves `url` unset, which tells the caller that no visit to a card page is
    // needed.
    SetupResult result;
    PaymentProfile profile;
    profile.client_id = invoice.client_id;
    profile.card_suffix = kDemoCardSuffix;
    profile.consent = true;
    profile.terms = "saved-method-v1";
    result.saved = profile;
    return result;
}

}  // namespace kes::server::providers
