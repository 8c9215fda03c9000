/*
 * Turns billing rows already loaded by other services into the JSON bodies of the billing
 * endpoints; it takes no database connection and leaves its input unchanged. Small builders feed
 * the larger ones: the invoice detail and the client portal embed the same invoice record and
 * lines, and differ in what they add around them. Moments in time go through format_timestamp,
 * while amounts and durations pass as the numbers held in the row. The keys are the contract with
 * whoever reads the reply, so renaming one here changes the endpoint.
 */
#include "services/billing_replies.h"

#include <string_view>
#include <type_traits>

#include "services/invoice_summary.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"
#include "storage/bucket_store.h"

namespace kes::server {
namespace {

using Json = nlohmann::json;

// Keeps the key in the reply, with null for an absent value, so a reader finds the field either
// way.
template <class T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

// Reads the name and address held on the invoice row itself, not the current business or client
// record.
Json party_json(const PartySnapshot& party) {
    return {{"name", party.name}, {"email", party.email}, {"address", party.address}};
}

}  // namespace

Json operation_json(const store::OperationRow& op) {
    return {{"id", op.id},
            {"invoice_id", op.invoice_id},
            {"kind", op.kind},
            {"state", op.state},
            {"amount", op.amount},
            {"error_code", or_null(op.error_code)},
            {"created_at", format_timestamp(op.created_at)}};
}

// Whatever is added here also reaches the client, because portal_json embeds this record; a
// private figure belongs in invoice_detail_json.
Json invoice_json(const store::InvoiceRow& i) {
    Json j = Json::object();
    // put_summary passes each field as a name and a value of its own type, so the lambda is
    // generic and picks the conversion at compile time. A TimestampText only offers a view of its
    // text, which is copied into a string that the JSON owns.
    invoices::put_summary(i, [&](std::string_view name, const auto& value) {
        if constexpr (std::is_same_v<std::decay_t<decltype(value)>, TimestampText>) {
            j[std::string(name)] = std::string(value.view());
        } else {
            j[std::string(name)] = value;
        }
    });
    // update overwrites a summary field of the same name, so these values have the last word.
    j.update(Json{{"provider", i.provider},
                  {"provider_url", or_null(i.provider_url)},
                  {"provider_pdf", or_null(i.provider_pdf)},
                  {"memo", i.memo},
                  {"po_reference", i.po_reference},
                  {"group_by", i.group_by},
                  {"subtotal", i.subtotal},
                  {"discount", i.discount},
                  {"tax", i.tax},
                  {"tax_bps", i.tax_bps},
                  {"paid_amount", i.paid_amount},
                  {"business_snapshot", party_json(i.business)},
                  {"client_snapshot", party_json(i.client)}});
    return j;
}

// Starting from an explicit array makes an invoice without lines give [] and not null; the other
// list builders here do the same.
Json invoice_lines_json(const std::vector<store::InvoiceLineRow>& rows) {
    Json lines = Json::array();
    for (const auto& l : rows) {
        lines.push_back({{"id", l.id},
                         {"description", l.description},
                         {"service_start", l.service_start},
                         {"service_end", or_null(l.service_end)},
                         {"source_kind", l.source_kind},
                         {"quantity_seconds", l.quantity_seconds},
                         {"amount", l.amount}});
    }
    return lines;
}

Json invoice_detail_json(const invoices::InvoiceDetail& d) {
    Json sources = Json::array();
    for (const auto& s : d.sources) {
        // The key for the source's id depends on its kind: time uses "time_entry_id", another kind
        // its word plus "_id", so the word "bucket" would give "bucket_id".
        Json source = {{"id", s.id},
                       {"line_id", s.line_id},
                       {"kind", s.kind},
                       {"description", or_null(s.description)},
                       {s.kind == SourceKind::Time ? std::string("time_entry_id") : std::string(word(s.kind)) + "_id", s.source_id},
                       {"amount", s.amount}};
        // The time figures are left out for other kinds; for time, a missing figure is sent as 0,
        // not null.
        if (s.kind == SourceKind::Time) {
            source["actual_seconds"] = s.actual_seconds.value_or(0);
            source["billed_seconds"] = s.billed_seconds.value_or(0);
            source["rate"] = s.rate.value_or(0);
        }
        sources.push_back(std::move(source));
    }
    Json timeline = Json::array();
    for (const auto& e : d.timeline) {
        timeline.push_back({{"action", e.action}, {"revision", e.revision}, {"created_at", format_timestamp(e.created_at)}});
    }
    // Stays null in the reply when the client has no payment profile.
    Json profile = nullptr;
    if (d.profile) profile = {{"card_suffix", d.profile->card_suffix}, {"consent", d.profile->consent}};
    Json operations = Json::array();
    for (const auto& op : d.operations) operations.push_back(operation_json(op));
    return {{"invoice", invoice_json(d.invoice)},
            {"lines", invoice_lines_json(d.lines)},
            {"sources", std::move(sources)},
            {"timeline", std::move(timeline)},
            {"profile", std::move(profile)},
            {"operations", std::move(operations)}};
}

// Picks each field by hand, so a new member of the view stays hidden from the client until it is
// named here. The saved card uses other keys than in the detail: "savedMethod" and "authorized" in
// place of "profile" and "consent".
Json portal_json(const portal::View& view) {
    Json payments = Json::array();
    for (const auto& p : view.payments) {
        payments.push_back({{"id", p.id},
                            {"amount", p.amount},
                            {"received_at", format_timestamp(p.received_at)},
                            {"provider", p.provider}});
    }
    Json saved = nullptr;
    if (view.saved_method) {
        saved = {{"authorized", view.saved_method->consent}, {"card_suffix", view.saved_method->card_suffix}};
    }
    return {{"invoice", invoice_json(view.invoice)},
            {"lines", invoice_lines_json(view.lines)},
            {"payments", std::move(payments)},
            {"savedMethod", std::move(saved)}};
}

// The seconds keep their sign: a grant of 36000 and a use of 5400 appear as 36000 and -5400, which
// sum to the 30600 left.
Json ledger_json(const std::vector<store::LedgerRow>& rows) {
    Json list = Json::array();
    for (const auto& row : rows) {
        list.push_back({{"id", row.id},
                        {"kind", row.kind},
                        {"reason", row.reason},
                        {"created_at", format_timestamp(row.created_at)},
                        {"seconds", row.seconds}});
    }
    return list;
}

Json billable_sources_json(const std::vector<billing_sources::EligibleSource>& sources) {
    Json list = Json::array();
    for (const auto& s : sources) {
        Json item = {{"id", s.id},
                     {"kind", s.kind},
                     {"client_id", s.client_id},
                     {"project_id", s.project_id},
                     {"project_name", s.project_name},
                     {"title", s.title},
                     {"amount", s.amount}};
        // Fields that do not apply to the kind are omitted here, not sent as null, so a reader
        // must test for the key.
        if (s.started_at) item["started_at"] = format_timestamp(*s.started_at);
        if (s.billed_seconds) item["billed_seconds"] = *s.billed_seconds;
        if (s.purchased_seconds) item["purchased_seconds"] = *s.purchased_seconds;
        if (s.starts_on) item["starts_on"] = *s.starts_on;
        if (s.ends_on) item["ends_on"] = *s.ends_on;
        list.push_back(std::move(item));
    }
    return list;
}

}  // namespace kes::server
