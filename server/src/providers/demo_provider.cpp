/*
 * Answers payment calls from their arguments alone, keeping no state. Results leave `end` at its
 * default, Done, and references are built from the operation id, so repeating a call gives the
 * same answer.
 */
#include "providers/demo_provider.h"

namespace kes::server::providers {

IssueResult DemoProvider::issue(const store::InvoiceRow&, const std::string& operation_id) {
    IssueResult result;
    result.reference = "demo_in_" + operation_id;
    return result;
}

ChargeResult DemoProvider::charge(const store::InvoiceRow&, const store::ProfileRow&, std::int64_t amount,
                                  const std::string& operation_id) {
    ChargeResult result;
    result.reference = "demo_pi_" + operation_id;
    result.amount = amount;
    return result;
}

ChargeResult DemoProvider::look_up(const store::OperationRow& operation) {
    // A demo charge is never left unknown; whatever was asked happened.
    ChargeResult result;
    // The same form charge() uses, so operation "42" is "demo_pi_42" from either call.
    result.reference = "demo_pi_" + operation.id;
    result.amount = operation.amount;
    return result;
}

SetupResult DemoProvider::set_up_card(const store::InvoiceRow& invoice, const std::string&) {
    SetupResult result;
    store::ProfileRow profile;
    profile.client_id = invoice.client_id;
    profile.card_suffix = kDemoCardSuffix;
    profile.consent = true;
    profile.terms = "saved-method-v1";
    // Filling `saved` and leaving `url` empty reports the card as saved at once, so the return
    // address goes unused.
    result.saved = profile;
    return result;
}

}  // namespace kes::server::providers
