/*
 * Produces invoice PDFs for the owner and for the holder of a private link. Both paths gather the
 * invoice, its lines and the time zone, then call render, which lays out the paper and draws it
 * without the database. The two differ in how the invoice is found and which payment link is
 * printed.
 */
#include "services/invoice_documents.h"

#include "pdf/invoice_paper.h"
#include "pdf/invoice_pdf.h"
#include "services/portal.h"
#include "storage/accounts_store.h"
#include "storage/invoice_store.h"

namespace kes::server::invoice_documents {
std::string workspace_zone(db::Connection& db, const std::string& ws) {
    const auto workspace = store::find_workspace(db, ws);
    return workspace ? workspace->timezone : std::string("UTC");
}

Document render(const store::InvoiceRow& invoice, const std::vector<store::InvoiceLineRow>& lines,
                const std::string& zone, const std::optional<std::string>& payment_link) {
    const auto paper = pdf::invoice_paper(invoice, lines, zone, payment_link);
    return {pdf::pdf_file_name(paper.number), pdf::render_invoice_pdf(paper)};
}

Outcome<Document> owner_pdf(db::Connection& db, const std::string& ws, const std::string& id) {
    std::optional<store::InvoiceRow> invoice;
    std::vector<store::InvoiceLineRow> lines;
    std::string zone;
    {
        // The scope ends the read before the PDF is drawn.
        db::Transaction read(db, false);
        invoice = store::find_invoice(db, ws, id);
        // This lookup ties the invoice to the workspace; it must precede the lines query, which
        // takes the invoice id alone.
        if (!invoice || invoice->issuance_state == IssuanceState::Void) return not_found("This invoice was not found.");
        lines = store::invoice_lines(db, id);
        zone = workspace_zone(db, ws);
    }
    // The private link is kept only as its hash, so the owner's copy points to the provider's page.
    return render(*invoice, lines, zone, invoice->provider_url);
}

Outcome<Document> portal_pdf(db::Connection& db, const std::string& token, const std::string& address,
                             const std::string& app_url, Seconds now) {
    // The token decides both the invoice and the workspace whose zone is read below.
    const auto view = portal::open(db, token, address, now);
    if (!view) return std::unexpected(view.error());
    std::string zone;
    {
        db::Transaction read(db, false);
        zone = workspace_zone(db, view->workspace_id);
    }
    return render(view->invoice, view->lines, zone, app_url + "/pay/" + token);
}

}  // namespace kes::server::invoice_documents
