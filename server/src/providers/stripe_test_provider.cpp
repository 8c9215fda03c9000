/*
 * Carries out issuing, charging, reconciling and card setup as calls to Stripe's HTTP API. Each
 * method first checks that the settings are configured, then posts or queries through a local
 * StripeApi and translates the reply. Failed requests go through end_of(), while payment intents
 * are judged by their own status, since a successful HTTP reply can describe an unfinished
 * payment. The operation id ties the methods together: it is the idempotency key of a charge and
 * the metadata that look_up() searches for.
 */
#include "providers/stripe_test_provider.h"

#include "providers/stripe_api.h"
#include "util/crypto.h"

namespace kes::server::providers {
namespace {

constexpr const char* kNotConfigured = "provider_not_configured";
// The same terms value that the demo provider puts in a saved profile.
constexpr const char* kTerms = "saved-method-v1";

// A missing key, a value of another type and a body that is not an object all give an empty
// string, so callers test for empty alone.
std::string text(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return {};
    const auto found = body.find(key);
    return found != body.end() && found->is_string() ? found->get<std::string>() : std::string();
}

std::int64_t number(const nlohmann::json& body, const char* key) {
    if (!body.is_object()) return 0;
    const auto found = body.find(key);
    return found != body.end() && found->is_number_integer() ? found->get<std::int64_t>() : 0;
}

// No reply or a failure on the provider's side leaves the outcome unknown; a
// refusal of the request itself is definitive.
CallEnd end_of(const ApiReply& reply) {
    if (reply.ok()) return CallEnd::Done;
    // A conflict (409) or too many requests (429) is grouped with server errors, as neither
    // settles the operation. So 503 gives Unknown, while 402 with "card_declined" falls through to
    // Declined.
    if (!reply.reached || reply.status >= 500 || reply.status == 409 || reply.status == 429) return CallEnd::Unknown;
    return reply.error_code() == "authentication_required" ? CallEnd::AuthenticationRequired : CallEnd::Declined;
}

// Fits any result type with `end` and `error_code`; the other fields keep their defaults, so a
// failed charge reports an amount of 0.
template <class Result>
Result failed(const ApiReply& reply) {
    Result result;
    result.end = end_of(reply);
    result.error_code = reply.reached ? reply.error_code() : "provider_unreachable";
    // Applies when a reply arrived without an error object, such as an HTML page from a gateway.
    if (result.error_code.empty()) result.error_code = "provider_error";
    return result;
}

// Shared by charge() and look_up(), so a fresh attempt and a reconciled one are read by the same
// rules. The reference is kept whatever the status, and the amount is filled only on success.
ChargeResult from_payment_intent(const nlohmann::json& intent) {
    ChargeResult result;
    result.reference = text(intent, "id");
    const auto status = text(intent, "status");
    if (status == "succeeded") {
        result.amount = number(intent, "amount_received");
        return result;
    }
    if (status == "processing") {
        // Still in progress, so it stays Unknown and can be asked about again through look_up().
        result.end = CallEnd::Unknown;
        result.error_code = "payment_processing";
    } else if (status == "requires_action") {
        result.end = CallEnd::AuthenticationRequired;
        result.error_code = "authentication_required";
    } else {
        result.end = CallEnd::Declined;
        // Other statuses serve as the error code themselves: "canceled" is reported as Declined
        // with that code.
        result.error_code = status.empty() ? "payment_failed" : status;
    }
    return result;
}

FormFields customer_fields(const Invoice& invoice) {
    return {{"email", invoice.client.email}, {"name", invoice.client.name}, {"metadata[client_id]", invoice.client_id}};
}

}  // namespace

IssueResult StripeTestProvider::issue(const Invoice& invoice, const std::string& operation_id) {
    IssueResult result;
    if (!settings_.configured()) {
        // Nothing was sent, so the outcome is definite rather than Unknown.
        result.end = CallEnd::Declined;
        result.error_code = kNotConfigured;
        return result;
    }
    // Each step has its own key derived from the operation, so a repeat after a
    // lost reply continues where the first attempt stopped.
    const StripeApi api(settings_);
    // The steps depend on each other: the customer id goes into the invoice, both ids go into the
    // item, and finalizing comes last. An early return leaves the remaining steps undone.
    const auto customer = api.post("/v1/customers", customer_fields(invoice), operation_id + ":customer");
    if (!customer.ok()) return failed<IssueResult>(customer);
    const auto created = api.post("/v1/invoices",
                                  {{"customer", text(customer.body, "id")},
                                   {"collection_method", "send_invoice"},
                                   {"due_date", std::to_string(invoice.due_at)},
                                   {"currency", "usd"},
                                   {"metadata[invoice_id]", invoice.id}},
                                  operation_id + ":invoice");
    if (!created.ok()) return failed<IssueResult>(created);
    const auto provider_invoice = text(created.body, "id");
    // The provider's invoice gets a single line for what is still owed: a total of 50000 with
    // 20000 paid sends 30000.
    const auto item = api.post("/v1/invoiceitems",
                               {{"customer", text(customer.body, "id")},
                                {"invoice", provider_invoice},
                                {"currency", "usd"},
                                {"amount", std::to_string(invoice.total - invoice.paid_amount)},
                                {"description", "Services · " + invoice.business.name}},
                               operation_id + ":item");
    if (!item.ok()) return failed<IssueResult>(item);
    // Must follow the item, because a finalized invoice no longer takes new lines. The hosted page
    // and PDF addresses are read from this reply.
    const auto finalized = api.post("/v1/invoices/" + provider_invoice + "/finalize", {}, operation_id + ":finalize");
    if (!finalized.ok()) return failed<IssueResult>(finalized);
    result.reference = provider_invoice;
    // An absent address leaves the optional unset instead of holding an empty string.
    if (const auto url = text(finalized.body, "hosted_invoice_url"); !url.empty()) result.url = url;
    if (const auto pdf = text(finalized.body, "invoice_pdf"); !pdf.empty()) result.pdf = pdf;
    return result;
}

ChargeResult StripeTestProvider::charge(const Invoice& invoice, const PaymentProfile& profile,
                                        std::int64_t amount, const std::string& operation_id) {
    if (!settings_.configured()) {
        ChargeResult result;
        result.end = CallEnd::Declined;
        result.error_code = kNotConfigured;
        return result;
    }
    const StripeApi api(settings_);
    // Creates and confirms the payment in one request, with the client not present. The operation
    // id also goes into the metadata, where look_up() finds it if the reply to this call is lost.
    const auto intent = api.post("/v1/payment_intents",
                                 {{"amount", std::to_string(amount)},
                                  {"currency", "usd"},
                                  {"customer", profile.provider_customer.value_or("")},
                                  {"payment_method", profile.provider_method.value_or("")},
                                  {"off_session", "true"},
                                  {"confirm", "true"},
                                  {"metadata[invoice_id]", invoice.id},
                                  {"metadata[operation_id]", operation_id}},
                                 operation_id);
    if (!intent.ok()) return failed<ChargeResult>(intent);
    return from_payment_intent(intent.body);
}

ChargeResult StripeTestProvider::look_up(const PaymentOperation& operation) {
    if (!settings_.configured()) {
        ChargeResult result;
        // Unlike charge(), this stays Unknown: an earlier attempt may have gone through, and
        // without settings there is no way to ask.
        result.end = CallEnd::Unknown;
        result.error_code = kNotConfigured;
        return result;
    }
    // form_encode() is borrowed to escape the search expression; it returns "q=" plus the escaped
    // text, and substr(2) cuts off those two characters.
    const StripeApi api(settings_);
    // Operation ids are UUIDs, so the query needs no escaping.
    const auto found = api.get("/v1/payment_intents/search?query=" +
                               form_encode({{"q", "metadata['operation_id']:'" + operation.id + "'"}}).substr(2));
    if (!found.ok()) return failed<ChargeResult>(found);
    // value() throws on anything but an object, hence the check first; an object without "data"
    // counts as an empty result.
    const auto data = found.body.is_object() ? found.body.value("data", nlohmann::json::array()) : nlohmann::json();
    if (!data.is_array() || data.empty()) {
        // The provider never saw the charge: definitively not made.
        ChargeResult result;
        result.end = CallEnd::Declined;
        result.error_code = "charge_not_found";
        return result;
    }
    return from_payment_intent(data.front());
}

// Returns a page address for the client to visit and leaves `saved` unset, since the card is
// entered there later.
SetupResult StripeTestProvider::set_up_card(const Invoice& invoice, const std::string& return_url) {
    SetupResult result;
    if (!settings_.configured()) {
        result.error_code = kNotConfigured;
        return result;
    }
    const StripeApi api(settings_);
    // This call receives no operation id, so each call makes its own key, and calling again opens
    // a new session.
    const auto setup_key = new_uuid();
    const auto customer = api.post("/v1/customers", customer_fields(invoice), setup_key + ":customer");
    if (!customer.ok()) {
        result.error_code = customer.error_code();
        return result;
    }
    // Setup mode saves a card without charging it. Both outcomes lead back to the same return_url,
    // so the return alone does not show whether a card was saved; the metadata links the session
    // to its invoice and client.
    const auto session = api.post("/v1/checkout/sessions",
                                  {{"mode", "setup"},
                                   {"currency", "usd"},
                                   {"customer", text(customer.body, "id")},
                                   {"payment_method_types[0]", "card"},
                                   {"success_url", return_url},
                                   {"cancel_url", return_url},
                                   {"metadata[invoice_id]", invoice.id},
                                   {"metadata[client_id]", invoice.client_id},
                                   {"metadata[terms]", kTerms}},
                                  setup_key + ":session");
    if (!session.ok() || text(session.body, "url").empty()) {
        result.error_code = session.reached ? session.error_code() : "provider_unreachable";
        return result;
    }
    result.url = text(session.body, "url");
    return result;
}

}  // namespace kes::server::providers
