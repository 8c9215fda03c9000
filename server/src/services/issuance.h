#pragma once
// The worker's side of payment operations. An operation is claimed in the
// database (see store::claim_operation) with a lease; the provider is called
// outside any transaction; the result is written in one transaction that first
// checks the claim is still ours. So a worker that dies mid-job leaves an
// operation another worker takes once the lease ends, and a worker that lost
// its claim writes nothing: no operation is carried out twice. The invoice
// number is taken in the same transaction that issues the invoice, so numbers
// are gap-free and never reused. Issuing also makes the client's private link,
// which only the e-mail carries.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/database.h"
#include "domain.h"
#include "mail/mail_message.h"
#include "providers/payment_provider.h"
#include "storage/invoice_store.h"
#include "storage/payment_store.h"

namespace kes::server::issuance {

// How long a claim holds before another worker may take the operation.
inline constexpr Seconds kLease = 120;

// Claims the next ready operation for `claim_id` (own transaction).
[[nodiscard]] std::optional<store::OperationRow> claim_next(db::Connection& db, const std::string& claim_id,
                                                            Seconds now, Seconds lease = kLease);

// What an issued invoice's e-mail needs, read in a transaction; the PDF is
// rendered after it has committed, so the writer is not held for it.
struct InvoiceMail {
    store::InvoiceRow invoice;
    std::vector<store::InvoiceLineRow> lines;
    std::string zone;
    std::string link_token;  // the client's new private link, which replaces any earlier one
};
[[nodiscard]] InvoiceMail prepare_invoice_mail(db::Connection& db, const std::string& ws,
                                               const store::InvoiceRow& invoice, Seconds now);
// The e-mail itself, with the PDF; `app_url` is where the private link leads.
[[nodiscard]] mail::MailMessage invoice_message(const InvoiceMail& mail, const std::string& app_url);

// Receives the e-mail of an issued invoice and the id of its delivery record,
// after the issuing transaction has committed.
using SendMail = std::function<void(const mail::MailMessage&, const std::string& delivery_id)>;

// Carries out a claimed operation. `app_url` is where the client's private
// link in an issued invoice's e-mail leads.
void carry_out(db::Connection& db, const providers::ProviderFactory& providers, const store::OperationRow& claimed,
               Seconds now, const std::string& app_url, const SendMail& send);

// claim_next then carry_out; false when nothing was ready.
bool run_next(db::Connection& db, const providers::ProviderFactory& providers, Seconds now, const std::string& app_url,
              const SendMail& send);

}  // namespace kes::server::issuance
