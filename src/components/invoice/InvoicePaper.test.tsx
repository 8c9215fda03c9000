import { render, screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { InvoicePaper } from "./InvoicePaper";
import { invoiceLine, invoiceRecord } from "../../test/invoice-fixtures";
import type { InvoiceRecord } from "../../lib/schemas/invoices";

function paper(invoice: Partial<InvoiceRecord> = {}, lines = [invoiceLine()]) {
  render(<InvoicePaper invoice={invoiceRecord(invoice)} lines={lines} timeZone="America/Chicago" />);
  return screen.getByRole("article");
}

function totals(article: HTMLElement): string[] {
  return Array.from(article.querySelectorAll(".paper-totals dt, .paper-totals dd"), (cell) => cell.textContent ?? "");
}

describe("the invoice paper", () => {
  it.each<[string, Partial<InvoiceRecord>, string[]]>([
    ["only subtotal and total when nothing else applies", { tax: 0, total: 150_000 }, ["Service subtotal", "$1,500.00", "Total · USD", "$1,500.00"]],
    [
      "discount, tax and paid when above zero",
      { discount: 10_000, tax: 11_550, total: 151_550, paid_amount: 50_000 },
      ["Service subtotal", "$1,500.00", "Discount", "−$100.00", "Exclusive tax", "$115.50", "Total · USD", "$1,515.50", "Paid", "$500.00"],
    ],
  ])("lists %s", (_case, invoice, expected) => {
    expect(totals(paper(invoice))).toEqual(expected);
  });

  it("reads a time line as a clock and any other as one, with its service dates", () => {
    const article = paper({}, [
      invoiceLine(),
      invoiceLine({
        id: "line-2",
        description: "Support, March",
        source_kind: "period",
        quantity_seconds: 0,
        amount: 90_000,
        service_start: "2026-03-01",
        service_end: "2026-03-31",
      }),
    ]);
    const rows = within(article).getAllByRole("row").slice(1);
    expect(rows.map((row) => within(row).getAllByRole("cell").map((cell) => cell.textContent))).toEqual([
      ["Navigation polishMar 2", "10:00:00", "$1,500.00"],
      ["Support, MarchMar 1 – Mar 31", "1", "$900.00"],
    ]);
  });

  it.each<[string, Partial<InvoiceRecord>, string, string]>([
    ["the demo", { provider: "demo" }, "DEMO DOCUMENT · NO REAL CHARGE", "Mar 15 · USD"],
    ["the sandbox, with a purchase order", { provider: "stripe_test", po_reference: "PO-7" }, "Stripe sandbox", "Mar 15 · USD · PO PO-7"],
  ])("names %s and the payment terms", (_case, invoice, mode, due) => {
    const article = paper(invoice);
    expect(within(article).getByText(mode)).toBeInTheDocument();
    expect(within(article).getByText(due)).toBeInTheDocument();
    expect(within(article).getByText("K")).toBeInTheDocument();
    expect(within(article).getByText("Prepared with Kestrum")).toBeInTheDocument();
  });
});
