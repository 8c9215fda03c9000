/*
 * Turns a stored invoice and its lines into display strings, so that layout has no amounts or
 * dates left to work out. Amounts arrive as whole cents and go through one formatter, which keeps
 * rows, totals and the amount due alike. Optional entries such as discount, tax, payment and link
 * are left out when they do not apply, not shown as zero.
 */
#include "pdf/invoice_paper.h"

#include <array>
#include <cctype>

#include "billing/collection.h"
#include "services/invoices.h"
#include "util/time.h"
#include "storage/invoice_store.h"

namespace kes::server::pdf {
namespace {

// 3725 gives "01:02:05". Hours are not wrapped into days and may take more than two digits: 360000
// gives "100:00:00". A negative duration shows as zero.
std::string clock(std::int64_t seconds) {
    if (seconds < 0) seconds = 0;
    char out[32];
    std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
    return out;
}

std::string service_dates(const store::InvoiceLineRow& line) {
    auto text = format_paper_date(line.service_start);
    if (line.service_end && !line.service_end->empty()) text += " – " + format_paper_date(*line.service_end);
    return text;
}

PaperParty party(const PartySnapshot& snapshot) {
    return {snapshot.name, snapshot.email, snapshot.address};
}

}  // namespace

std::string format_dollars(std::int64_t cents) {
    const bool negative = cents < 0;
    // Through unsigned, so the most negative value has a magnitude too.
    const auto magnitude = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    auto whole = std::to_string(magnitude / 100);
    // Commas go in from the right, so the positions still to come do not shift. For -123456 cents
    // the magnitude 123456 gives whole "1234", a comma at index 1 makes "1,234", and the result is
    // "−$1,234.56".
    for (auto at = whole.size(); at > 3; at -= 3) whole.insert(at - 3, ",");
    char fraction[4];
    std::snprintf(fraction, sizeof fraction, "%02u", static_cast<unsigned>(magnitude % 100));
    return std::string(negative ? "−" : "") + "$" + whole + "." + fraction;
}

std::string format_paper_date(const std::string& date) {
    static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // This check has to come before the fixed offsets below: other text could make stoi throw or
    // put the month index outside the table. "2027-03-05" reads month 3, index 2, and gives "Mar
    // 5, 2027" without the day's leading zero.
    if (!parse_date(date)) return date;
    const int month = std::stoi(date.substr(5, 2));
    const int day = std::stoi(date.substr(8, 2));
    return std::string(kMonths[static_cast<std::size_t>(month - 1)]) + " " + std::to_string(day) + ", " +
           date.substr(0, 4);
}

Paper invoice_paper(const store::InvoiceRow& invoice, const std::vector<store::InvoiceLineRow>& lines,
                    const std::string& zone, const std::optional<std::string>& payment_link) {
    Paper paper;
    paper.mark = "K";
    paper.business = party(invoice.business);
    paper.client = party(invoice.client);
    paper.number = invoices::display_number(invoice);
    paper.mode = invoice.provider == Provider::Demo ? kDemoNotice : "Stripe sandbox";
    if (invoice.issuance_state == IssuanceState::Local) paper.draft_mark = kDraftNotice;

    // The conditional yields a temporary string even when `zone` is valid; binding it to a const
    // reference keeps it alive to the end of the function.
    const auto& reading_zone = is_time_zone(zone) ? zone : std::string("UTC");
    paper.due = format_paper_date(format_date(local_day(reading_zone, invoice.due_at))) + " · USD";
    if (!invoice.po_reference.empty()) paper.due += " · PO " + invoice.po_reference;

    paper.rows.reserve(lines.size());
    for (const auto& line : lines) {
        // Only time lines show a clock; every other source kind counts as a quantity of one.
        paper.rows.push_back({line.description, service_dates(line),
                              line.source_kind == SourceKind::Time ? clock(line.quantity_seconds) : "1",
                              format_dollars(line.amount)});
    }
    paper.totals.push_back({"Service subtotal", format_dollars(invoice.subtotal)});
    // The discount is held as a positive amount, so the minus sign is added here: 5000 shows as
    // "−$50.00".
    if (invoice.discount > 0) paper.totals.push_back({"Discount", "−" + format_dollars(invoice.discount)});
    if (invoice.tax > 0) paper.totals.push_back({"Exclusive tax", format_dollars(invoice.tax)});
    paper.totals.push_back({"Total · USD", format_dollars(invoice.total), true});
    const auto due = billing::amount_due(invoice.total, invoice.paid_amount);
    // With nothing paid, an "Amount due" row would only repeat the total. `paper.amount_due` below
    // is filled in either case.
    if (invoice.paid_amount > 0) {
        paper.totals.push_back({"Paid", format_dollars(invoice.paid_amount)});
        paper.totals.push_back({"Amount due", format_dollars(due), true});
    }
    paper.amount_due = format_dollars(due);
    paper.memo = invoice.memo;
    // Both conditions matter: a draft or a settled invoice must not invite payment, even when the
    // caller passes a link.
    if (invoice.issuance_state == IssuanceState::Issued && due > 0) paper.payment_link = payment_link;
    return paper;
}

std::string pdf_file_name(const std::string& number) {
    std::string safe;
    // The unsigned type matters because isalnum is undefined for negative char values.
    // "INV/2027-7" becomes "INV2027-7", and a number with nothing left to keep becomes "draft".
    for (const unsigned char c : number) {
        if (std::isalnum(c) || c == '-') safe += static_cast<char>(c);
    }
    return "kestrum-invoice-" + (safe.empty() ? std::string("draft") : safe) + ".pdf";
}

}  // namespace kes::server::pdf
