// Invoice document figures: rendering the PDF of a 100-line invoice (the paper
// built from the invoice record, laid out and written), median of 21 runs after
// one that loads the fonts; and the size of that file, fonts subset.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "pdf/invoice_paper.h"
#include "pdf/invoice_pdf.h"
#include "storage/invoice_store.h"

using namespace kes::server;
using Clock = std::chrono::steady_clock;

int main() {
    store::InvoiceRow invoice;
    invoice.id = "3f0c1d2e-8a4b-4c5d-9e6f-a7b8c9d0e1f2";
    invoice.number = "INV-0100";
    invoice.issuance_state = IssuanceState::Issued;
    invoice.provider = Provider::StripeTest;
    invoice.business = {"Northwind Studio", "hello@northwind.example", "12 Harbour Lane\nPortland, ME 04101"};
    invoice.client = {"Ledger & Co", "ap@ledger.example", "400 Market Street\nSuite 12\nBoston, MA 02110"};
    invoice.memo = "Payment by bank transfer within 30 days. Thank you for a productive quarter.";
    invoice.po_reference = "PO-2027-114";
    // A fixed time, like the service dates below, so the document does not depend on the day the
    // benchmark runs.
    invoice.due_at = 1'800'000'000;
    std::vector<store::InvoiceLineRow> lines;
    for (int i = 0; i < 100; ++i) {
        store::InvoiceLineRow line;
        line.id = std::to_string(i);
        line.description = "Ledger import, reconciliation of payouts and review of the March statements, part " +
                           std::to_string(i + 1);
        // Days cycle through 1 to 28 and are padded to two digits: i = 8 gives 09, i = 9 gives 10,
        // and i = 28 starts again at 01.
        line.service_start = "2027-03-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1);
        line.source_kind = SourceKind::Time;
        line.quantity_seconds = 3'600 + 60 * i;
        // Amounts differ from line to line, from 10,000 up to 26,533, and together add 1,826,650
        // to the subtotal.
        line.amount = 10'000 + 167 * i;
        invoice.subtotal += line.amount;
        lines.push_back(std::move(line));
    }
    invoice.total = invoice.subtotal;

    const auto render = [&] {
        // The paper is built anew on each call, so a timed run covers the layout input as well as
        // the writing.
        return pdf::render_invoice_pdf(pdf::invoice_paper(invoice, lines, "America/New_York", std::nullopt));
    };
    // Left out of the timings because it pays for loading the fonts; its size is the one reported.
    const auto file = render();
    std::vector<double> runs;
    for (int i = 0; i < 21; ++i) {
        const auto start = Clock::now();
        const auto bytes = render();
        runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        // Compares lengths only, after the time is taken; a difference is printed but leaves the
        // exit status at 0.
        if (bytes.size() != file.size()) std::fprintf(stderr, "sizes differ between runs\n");
    }
    std::ranges::sort(runs);
    std::printf("bench invoice-pdf-ms: %.1f ms\n", runs[runs.size() / 2]);
    std::printf("bench invoice-pdf-kb: %.1f KB\n", static_cast<double>(file.size()) / 1024.0);
    return 0;
}
