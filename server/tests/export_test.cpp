// CSV exports: quoting, formula-injection protection and stable ids.

#include <gtest/gtest.h>

#include "payment_fixture.h"
#include "services/csv.h"
#include "test_server.h"

namespace kes::server::testing {
namespace {

// Defusing comes before quoting: "=1,2" first gets its apostrophe, and the comma then puts quotes
// round the whole '=1,2. A carriage return triggers both steps, a leading tab only the apostrophe.
// Just the first character decides on defusing, so "1-2" stays as it is.
TEST(Csv, CellsThatSpreadsheetsWouldRunAreDefused) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"=SUM(A1:A9)", "'=SUM(A1:A9)"},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@cmd", "'@cmd"},
        {"\tx", "'\tx"},
        {"\rx", "\"'\rx\""},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"=1,2", "\"'=1,2\""},
        {"1-2", "1-2"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(csv_cell(c.in), c.out) << c.in;
    // Rows go through the same cell rules, and end in CRLF whatever the platform.
    EXPECT_EQ(csv_row({"a", "=b"}), "a,'=b\r\n");
}

TEST(Csv, TimeExportUsesRecordIdsAndProtectsDescriptions) {
    TestServer server;
    const auto token = server.demo_token();
    const auto project = server.get(snapshot_path(), bearer(token)).body["projects"][0]["id"].get<std::string>();
    auto created = server.post("/api/v1/entries",
                               {{"projectId", project}, {"description", "=HYPERLINK(\"http://x\")"},
                                {"startedAt", "2025-05-01T09:00:00Z"}, {"endedAt", "2025-05-01T10:00:00Z"}},
                               bearer(token));
    ASSERT_EQ(created.status, 201);
    auto first = server.get("/api/v1/exports/time", bearer(token));
    ASSERT_EQ(first.status, 200);
    EXPECT_NE(first.headers.find("Content-Type")->second.find("text/csv"), std::string::npos);
    // The id is looked for together with its separator, which shows it fills the end of a cell and
    // is not the start of a longer value.
    EXPECT_NE(first.text.find(created.body["id"].get<std::string>() + ","), std::string::npos);
    EXPECT_NE(first.text.find("\"'=HYPERLINK(\"\"http://x\"\")\""), std::string::npos);
    // A second export must match byte for byte, so ids made up per export or an unstable row order
    // would fail here.
    EXPECT_EQ(server.get("/api/v1/exports/time", bearer(token)).text, first.text);
    for (const char* kind : {"invoices", "lines", "payments", "adjustments", "retainers"}) {
        auto r = server.get(std::string("/api/v1/exports/") + kind, bearer(token));
        EXPECT_EQ(r.status, 200) << kind;
        EXPECT_TRUE(r.text.starts_with("id,")) << kind;
    }
    EXPECT_EQ(server.get("/api/v1/exports/secrets", bearer(token)).status, 404);
    // Another workspace's export never holds this entry.
    EXPECT_EQ(server.get("/api/v1/exports/time", bearer(server.demo_token())).text.find(created.body["id"].get<std::string>()),
              std::string::npos);
}

TEST(Csv, PaymentsNameTheirInvoiceAndClientWithFormulasDefused) {
    TestServer server;
    Payments b(server);
    {
        auto db = server.app().pool().acquire();
        // The name goes straight into the table, so the export is tested on a stored formula
        // whatever the API does with names. The inner scope drops the database handle before the
        // next requests are sent.
        db->exec("UPDATE clients SET name = ? WHERE id = ?", std::string("=cmd|' /C calc'!A0"), b.client);
    }
    const auto id = b.issued_invoice();
    ASSERT_EQ(server.post("/api/v1/invoices/" + id + "/external-payment", {{"reference", "Wire 14"}}, bearer(b.token)).status,
              200);
    const auto csv = server.get("/api/v1/exports/payments", bearer(b.token)).text;
    EXPECT_TRUE(csv.starts_with("id,invoice_id,invoice_number,client,amount_cents,")) << csv;
    // The name gets an apostrophe but no surrounding quotes, as it holds neither a comma nor a
    // double quote. Its own single quotes are left alone.
    EXPECT_NE(csv.find("," + id + ",INV-0001,'=cmd|' /C calc'!A0,10000,"), std::string::npos) << csv;
}

}  // namespace
}  // namespace kes::server::testing
