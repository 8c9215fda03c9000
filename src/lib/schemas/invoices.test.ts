// @vitest-environment node
import { describe, expect, it } from "vitest";
import { readReply } from "../reply";
import { invoiceDetailReply, ledgerReply, portalReply } from "./invoices";

const party = { name: "Northwind", email: "ap@northwind.example", address: "1 Main St" };

const invoice = {
  id: "i1",
  number: "KES-0001",
  revision: 2,
  client_id: "c1",
  client_name: "Northwind",
  issuance_state: "local",
  approval_state: "review",
  collection_state: "unpaid",
  due_at: "2026-03-15T12:00:00Z",
  created_at: "2026-03-01T10:00:00Z",
  total: 162375,
  provider: "demo",
  provider_url: null,
  provider_pdf: null,
  memo: "",
  po_reference: "PO-7",
  subtotal: 150000,
  discount: 0,
  tax: 12375,
  tax_bps: 825,
  paid_amount: 0,
  business_snapshot: { ...party, name: "Lane Studio" },
  client_snapshot: party,
};

const timeLine = {
  id: "l1",
  description: "Navigation polish",
  service_start: "2026-03-02T09:00:00Z",
  service_end: null,
  source_kind: "time",
  quantity_seconds: 36000,
  amount: 150000,
};

const timeSource = {
  id: "s1",
  description: "Navigation polish",
  time_entry_id: "e1",
  actual_seconds: 35990,
  billed_seconds: 36000,
  rate: 15000,
};

function detail() {
  return {
    invoice,
    lines: [timeLine],
    sources: [timeSource, { id: "s2", description: null, milestone_id: "m1" }],
    timeline: [{ action: "invoice.revision_saved", created_at: "2026-03-01T11:00:00Z" }],
    profile: { card_suffix: "4242", consent: true },
    operations: [{ state: "queued" }],
  };
}

describe("the invoice detail", () => {
  it("reads an invoice with lines, sources of each kind, history and a saved method", () => {
    const read = readReply(invoiceDetailReply, detail());
    expect(read.invoice.tax_bps).toBe(825);
    expect(read.sources.map((source) => source.time_entry_id ?? source.milestone_id)).toEqual(["e1", "m1"]);
  });

  it.each<[string, (d: ReturnType<typeof detail>) => unknown, string]>([
    ["a source naming no record", (d) => (d.sources[1] = { id: "s2", description: null } as never), "this invoice's sources"],
    [
      "a source naming two records",
      (d) => (d.sources[0] = { ...timeSource, bucket_id: "b1" } as never),
      "this invoice's sources",
    ],
    ["a live provider", (d) => (d.invoice = { ...invoice, provider: "stripe" }), "this invoice"],
    ["a total in dollars", (d) => (d.invoice = { ...invoice, total: 1623.75 }), "this invoice"],
    ["a line without its quantity", (d) => (d.lines = [{ ...timeLine, quantity_seconds: undefined } as never]), "this invoice's lines"],
    ["an operation in no known state", (d) => (d.operations = [{ state: "sent" }]), "this invoice's payment operations"],
  ])("refuses %s, naming %s", (_case, spoil, named) => {
    const reply = detail();
    spoil(reply);
    expect(() => readReply(invoiceDetailReply, reply)).toThrow(`The workspace sent ${named} in a form`);
  });

  it("accepts a client without a saved method", () => {
    expect(readReply(invoiceDetailReply, { ...detail(), profile: null }).profile).toBeNull();
  });
});

describe("the bucket ledger and the portal", () => {
  it.each([
    ["a grant and a use, signed", ledgerReply, [{ id: "g", kind: "grant", reason: "Purchase", created_at: "2026-03-01T00:00:00Z", seconds: 72000 }, { id: "u", kind: "usage", reason: "Entry", created_at: "2026-03-02T00:00:00Z", seconds: -3600 }], true],
    ["a use in hours", ledgerReply, [{ id: "u", kind: "usage", reason: "Entry", created_at: "2026-03-02T00:00:00Z", seconds: -1.5 }], false],
    ["a portal without a saved method", portalReply, { invoice, lines: [timeLine], payments: [], savedMethod: null }, true],
    [
      "a portal with a payment and an authorised card",
      portalReply,
      {
        invoice,
        lines: [timeLine],
        payments: [{ id: "pay1", amount: 50000, received_at: "2026-03-03T00:00:00Z", provider: "demo" }],
        savedMethod: { authorized: true, card_suffix: "4242" },
      },
      true,
    ],
    ["a portal whose saved method is named in snake case", portalReply, { invoice, lines: [], payments: [], saved_method: null }, false],
  ])("%s is readable: %s", (_case, contract, value, readable) => {
    expect(contract.schema.safeParse(value).success).toBe(readable);
  });
});
