// Invoices as PDF documents: the paper's text as a reader finds it in the
// file, the flow of long invoices over pages, and who may download which.

#include <gtest/gtest.h>

#include <sstream>

#include "pdf/invoice_paper.h"
#include "pdf/invoice_pdf.h"
#include "payment_fixture.h"
#include "pdf_text.h"

namespace kes::server::testing {
namespace {

// Renders invoices to PDF, turns the bytes back into text with pdf_text, and looks in that text
// for what a reader should or should not see. The first two tests call the pdf functions directly,
// with no server. The others each start a TestServer, build an invoice through the Payments
// fixture and fetch its PDF over HTTP, either with the owner's bearer token or through the private
// link token of the portal. The checks on text are plain substring searches, so a phrase is found
// only where the extracted text keeps it on one line.
bool holds(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(InvoicePaper, FormatsMoneyDatesAndFileNames) {
    // Amounts go in as whole cents, so 7 is $0.07 and not $7. A negative amount carries the
    // typographic minus sign before the dollar sign, not the ASCII hyphen, and a search for it has
    // to use the same character.
    const std::vector<std::pair<std::int64_t, std::string>> money = {
        {0, "$0.00"}, {7, "$0.07"}, {150'000, "$1,500.00"}, {123'456'789, "$1,234,567.89"}, {-2'550, "−$25.50"}};
    for (const auto& [cents, text] : money) EXPECT_EQ(pdf::format_dollars(cents), text);
    EXPECT_EQ(pdf::format_paper_date("2027-03-05"), "Mar 5, 2027");
    // Text that does not parse as a date comes back unchanged, so a bad value shows on the paper
    // and does not throw.
    EXPECT_EQ(pdf::format_paper_date("not a date"), "not a date");
    EXPECT_EQ(pdf::pdf_file_name("INV-0001"), "kestrum-invoice-INV-0001.pdf");
    // The name ends up inside a quoted Content-Disposition value, so the quote, the slash and the
    // dots are dropped: a"b/../c leaves abc.
    EXPECT_EQ(pdf::pdf_file_name("a\"b/../c"), "kestrum-invoice-abc.pdf");
}

// 200 lines with long descriptions: every one is in the text, the table
// header is on every page, and the pages are counted right.
TEST(InvoicePdf, ALongInvoiceFlowsOverPagesWithItsHeaderRepeated) {
    pdf::Paper paper;
    paper.mark = "K";
    paper.business = {"Studio North", "books@north.example", "1 Quay Street\nHarbour Town"};
    paper.client = {"Ledger & Co", "ap@ledger.example", ""};
    paper.number = "INV-0042";
    paper.mode = "Stripe sandbox";
    paper.due = "Apr 1, 2027 · USD";
    for (int i = 1; i <= 200; ++i) {
        auto description = "Line " + std::to_string(i) + " migrated the ledger";
        // Rows 50, 100, 150 and 200 get the long text. The twenty x's follow "wrap" without a
        // space, which makes one long word for the wrapping to handle.
        if (i % 50 == 0) description += std::string(" with a long explanation that has to wrap") + std::string(20, 'x');
        paper.rows.push_back({description, "Mar 2, 2027", "01:00:00", "$100.00"});
    }
    paper.totals = {{"Service subtotal", "$20,000.00"}, {"Total · USD", "$20,000.00", true}};
    paper.memo = "Thanks for a good quarter.";

    const auto file = pdf::render_invoice_pdf(paper);
    const auto text = pdf_text(file);
    // Every font is in the file itself, subset: readers need none installed.
    const auto fonts = pdf_fonts(file);
    // A subset font's name has a tag and a plus sign before it. The space after the name keeps a
    // longer one, such as a bold face, from matching.
    EXPECT_TRUE(holds(fonts, "+DejaVuSans ")) << fonts;
    std::istringstream font_lines(fonts);
    std::string font_line;
    // The first two lines of the font listing are read past, because the check below applies to
    // the lines after them.
    for (int skip = 0; skip < 2 && std::getline(font_lines, font_line); ++skip) {
    }
    while (std::getline(font_lines, font_line)) EXPECT_TRUE(holds(font_line, " yes yes ")) << font_line;
    for (int i = 1; i <= 200; ++i) {
        ASSERT_TRUE(holds(text, "Line " + std::to_string(i) + " migrated")) << i;
    }
    const auto pages = pdf_pages(text);
    ASSERT_GE(pages, 3u) << text;
    for (std::size_t page = 1; page <= pages; ++page) {
        EXPECT_TRUE(holds(text, "Page " + std::to_string(page) + " of " + std::to_string(pages))) << page;
    }
    // With the loop above this fixes the count from both sides: each page up to the last is
    // labelled, and no label goes beyond it.
    EXPECT_FALSE(holds(text, "Page " + std::to_string(pages + 1) + " of"));
    std::size_t headers = 0;
    for (auto at = text.find("Quantity"); at != std::string::npos; at = text.find("Quantity", at + 1)) ++headers;
    // The last page may hold just totals and memo, with no table. The search for its start begins
    // at size - 2 to step over a form feed that ends the text. If that page has no "Quantity", one
    // header fewer than pages is expected: with 6 pages, 5.
    EXPECT_EQ(headers, pages - (holds(text.substr(text.rfind('\f', text.size() - 2)), "Quantity") ? 0 : 1));
    EXPECT_TRUE(holds(text, "$20,000.00"));
    EXPECT_TRUE(holds(text, "Thanks for a good quarter."));
}

struct Downloaded {
    Response response;
    std::string text;
};

// The text is extracted before the response is moved into the result. Any status but 200 leaves it
// empty, so callers check the status first; otherwise a search for something that must be absent
// would pass on an error reply.
Downloaded download(TestServer& server, const std::string& path, const Call& call) {
    auto r = server.get(path, call);
    const auto text = r.status == 200 ? pdf_text(r.text) : std::string();
    return {std::move(r), text};
}

TEST(InvoicePdf, TheOwnersDraftReadsAsThePaperWithItsDraftMark) {
    TestServer server;
    Payments b(server);
    const auto first = b.work(b.hourly, "2026-03-02T09:00:00Z", 3'600, "Built the ledger import");
    const auto second = b.work(b.hourly, "2026-03-03T09:00:00Z", 5'400, "Reconciled March payouts");
    // Grouping by date puts the two entries, worked on different days, on two lines, and the edit
    // below gives each its own text.
    const auto id = b.draft({{"clientId", b.client}, {"timeEntryIds", {first, second}}, {"groupBy", "date"}})
                        .body["id"]
                        .get<std::string>();
    auto detail = b.invoice(id);
    // The client-facing texts replace the grouped ones; the second is long enough to wrap.
    const std::vector<std::string> texts = {
        "Built the ledger import",
        "Reconciled March payouts against the bank statements, line by line, and wrote up every difference found"};
    Json lines = Json::array();
    // A line is addressed by its id, so the ids have to be read from the saved draft before the
    // edit can name them.
    for (std::size_t i = 0; i < 2; ++i) lines.push_back({{"id", detail["lines"][i]["id"]}, {"description", texts[i]}});
    ASSERT_EQ(b.patch("/api/v1/invoices/" + id, {{"revision", 1},
                                                 {"memo", "Wire to the usual account."},
                                                 {"poReference", "PO-77"},
                                                 {"discount", 2'500},
                                                 {"taxBps", 1'000},
                                                 {"lines", lines}})
                  .status,
              200);
    detail = b.invoice(id)["invoice"];

    const auto pdf = download(server, "/api/v1/invoices/" + id + "/pdf", bearer(b.token));
    ASSERT_EQ(pdf.response.status, 200) << pdf.response.text;
    EXPECT_EQ(pdf.response.headers.find("Content-Type")->second, "application/pdf");
    const auto number = detail["number"].get<std::string>();
    EXPECT_EQ(pdf.response.headers.find("Content-Disposition")->second,
              "attachment; filename=\"kestrum-invoice-" + number + ".pdf\"");
    EXPECT_TRUE(pdf.response.text.starts_with("%PDF-"));
    // The amounts follow from 10,000 cents an hour: 1 h and 1.5 h make $250.00, less $25.00 leaves
    // $225.00, 10 % tax on that is $22.50, and the total is $247.50. The long description is
    // looked up in two short pieces, since a phrase broken by wrapping would not be found whole.
    for (const std::string& part :
         {number, std::string("DRAFT · NOT ISSUED"), std::string("DEMO DOCUMENT · NO REAL CHARGE"),
          std::string("Ledger & Co"), std::string("ap@ledger.example"), std::string("Built the ledger import"),
          std::string("Reconciled March payouts"), std::string("line by line"), std::string("01:00:00"), std::string("01:30:00"),
          std::string("Mar 2, 2026"), std::string("PO PO-77"), std::string("$250.00"), std::string("−$25.00"),
          std::string("$22.50"), std::string("$247.50"), std::string("Wire to the usual account."),
          std::string("Thank you for the trust, and the good work."), std::string("Page 1 of 1")}) {
        EXPECT_TRUE(holds(pdf.text, part)) << part << "\n" << pdf.text;
    }
    // The owner's reply holds nothing the paper does not: no rates, no sources.
    EXPECT_FALSE(holds(pdf.text, "100.00/h"));
    // The value searched for is the id of the first time entry, which must not reach the paper.
    EXPECT_FALSE(holds(pdf.text, first));
}

TEST(InvoicePdf, ThePortalsCopyIsThePaperWithItsLinkAndNothingPrivate) {
    TestServer server;
    Payments b(server);
    const auto [entry, id] = b.noted_draft("client was slow to reply");
    ASSERT_EQ(b.approve(id).status, 200);
    b.drain();
    const auto token = b.link(id);
    const auto line = b.invoice(id)["lines"][0]["description"].get<std::string>();

    const auto pdf = download(server, "/api/portal/" + token + "/pdf", client_call());
    ASSERT_EQ(pdf.response.status, 200) << pdf.response.text;
    EXPECT_EQ(pdf.response.headers.find("Content-Disposition")->second,
              "attachment; filename=\"kestrum-invoice-INV-0001.pdf\"");
    // The printed link carries the same token that fetched the file, so the paper leads back to
    // the page it came from.
    for (const std::string& part : {std::string("INV-0001"), line, std::string("$100.00"),
                                   std::string("Pay $100.00 online:"), server.app_url() + "/pay/" + token}) {
        EXPECT_TRUE(holds(pdf.text, part)) << part << "\n" << pdf.text;
    }
    // These are the internal note, the id of the time entry, the draft mark and names from the
    // internal records; none of them may reach the client's copy.
    for (const std::string& part : {std::string("slow to reply"), entry, std::string("DRAFT"),
                                   std::string("invoice.issued"), std::string("client_link")}) {
        EXPECT_FALSE(holds(pdf.text, part)) << part;
    }

    // Once paid, the link to pay is gone from the paper.
    ASSERT_EQ(server.post("/api/portal/" + token + "/demo-pay", {{"outcome", "success"}}, client_call("k")).status, 200);
    const auto paid = download(server, "/api/portal/" + token + "/pdf", client_call());
    EXPECT_TRUE(holds(paid.text, "Paid")) << paid.text;
    EXPECT_FALSE(holds(paid.text, "online:"));

    // A replaced link answers as the portal does.
    const auto replaced = server.get("/api/portal/" + token + "/pdf", client_call());
    EXPECT_EQ(replaced.status, 200);
    // Making a new link ends the old one. The same token that answered 200 just before is refused
    // afterwards, so the refusal comes from the replacement and not from the payment.
    b.link(id);
    const auto old = server.get("/api/portal/" + token + "/pdf", client_call());
    EXPECT_EQ(old.status, 404);
    EXPECT_EQ(old.code(), "LINK_UNAVAILABLE");
}

TEST(InvoicePdf, UnknownVoidAndForeignInvoicesAnswerAsTheJsonReadDoes) {
    TestServer server;
    Payments mine(server);
    Payments theirs(server);
    const auto voided = mine.draft_invoice();
    ASSERT_EQ(server.post("/api/v1/invoices/" + voided + "/void", Json::object(), bearer(mine.token)).status, 200);
    const auto foreign = theirs.draft_invoice();
    // An unknown id, a voided draft and another workspace's invoice get the same status and code,
    // so the answer does not tell a caller that a foreign invoice exists.
    const std::vector<std::pair<std::string, int>> cases = {
        {"00000000-0000-4000-8000-000000000000", 404}, {voided, 404}, {foreign, 404}};
    for (const auto& [id, status] : cases) {
        const auto r = server.get("/api/v1/invoices/" + id + "/pdf", bearer(mine.token));
        EXPECT_EQ(r.status, status) << id;
        EXPECT_EQ(r.code(), "NOT_FOUND") << id;
    }
    // The foreign invoice does render for its owner, so the 404 above comes from who asked.
    // Without the owner's token the answer is 401 and not 404.
    EXPECT_EQ(server.get("/api/v1/invoices/" + foreign + "/pdf", bearer(theirs.token)).status, 200);
    EXPECT_EQ(server.get("/api/v1/invoices/" + foreign + "/pdf", client_call()).status, 401);
}

}  // namespace
}  // namespace kes::server::testing
