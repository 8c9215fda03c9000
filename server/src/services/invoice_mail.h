#pragma once
// The e-mail that carries an issued invoice to its billing contact: number,
// amount due with currency, due date, business name and the private link to
// pay, in plain text and HTML, with the invoice's PDF attached. Only what the
// paper shows: no notes, rates or profitability. Pure; thread-safe.

#include <string>

#include "mail/mail_message.h"
#include "services/invoice_documents.h"
#include "storage/invoice_store.h"

namespace kes::server::invoice_mail {

[[nodiscard]] mail::MailMessage compose(const store::InvoiceRow& invoice, const std::string& zone,
                                        const std::string& pay_url, invoice_documents::Document pdf);

}  // namespace kes::server::invoice_mail
