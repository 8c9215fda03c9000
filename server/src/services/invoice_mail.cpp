/*
 * Builds the complete invoice e-mail in one pass. The number, amount due and due date are worked
 * out once and then placed in both the plain text and the HTML body, so the two cannot disagree.
 * The HTML copy sends its values through the escaping helper, while the subject and plain text
 * take them as they are.
 */
#include "services/invoice_mail.h"

#include "billing/collection.h"
#include "pdf/invoice_paper.h"
#include "services/invoices.h"
#include "storage/invoice_store.h"

namespace kes::server::invoice_mail {
namespace {

// Works byte by byte, so an ampersand it has just written is not escaped again: `A&B <x>` becomes
// `A&amp;B &lt;x&gt;`. Quotes are included because the result also goes inside an href attribute.
// Other bytes, UTF-8 sequences among them, pass through unchanged.
std::string escape_html(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace

mail::MailMessage compose(const store::InvoiceRow& invoice, const std::string& zone, const std::string& pay_url,
                          invoice_documents::Document pdf) {
    const auto number = invoices::display_number(invoice);
    const auto& business = invoice.business.name;
    const auto due = pdf::format_dollars(billing::amount_due(invoice.total, invoice.paid_amount)) + " USD";
    // An unknown zone name falls back to UTC, so the message still gets a due date.
    const auto due_date =
        pdf::format_paper_date(format_date(local_day(is_time_zone(zone) ? zone : "UTC", invoice.due_at)));

    mail::MailMessage message;
    message.to = invoice.client.email;
    message.subject = "Invoice " + number + " from " + business;
    message.text = "Invoice " + number + " from " + business + "\n\n" +
                   "Amount due: " + due + "\n" +
                   "Due date: " + due_date + "\n\n" +
                   "View and pay it here (a private link for you alone):\n" + pay_url + "\n\n" +
                   "The invoice is attached as a PDF.\n";
    message.html = "<!doctype html>\n<html><body style=\"font-family: sans-serif; color: #1f2421\">\n"
                   "<p><strong>Invoice " + escape_html(number) + "</strong> from " + escape_html(business) + "</p>\n"
                   "<p>Amount due: <strong>" + escape_html(due) + "</strong><br>\nDue date: " +
                   escape_html(due_date) + "</p>\n"
                   "<p><a href=\"" + escape_html(pay_url) + "\">View and pay the invoice</a><br>\n"
                   "<small>A private link for you alone: " + escape_html(pay_url) + "</small></p>\n"
                   "<p>The invoice is attached as a PDF.</p>\n</body></html>\n";
    // The document was passed by value, so its bytes move into the message without another copy;
    // `pdf` must not be read after this.
    message.attachments.push_back({std::move(pdf.file_name), "application/pdf", std::move(pdf.bytes)});
    return message;
}

}  // namespace kes::server::invoice_mail
