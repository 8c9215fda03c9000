// One invoice in full, as the invoice screen and the portal read it.
import type { InvoiceDetail, InvoiceLine, InvoiceRecord, Portal } from "../lib/schemas/invoices";

const party = { name: "Northwind", email: "ap@northwind.example", address: "1 Main St\nSpringfield" };

export function invoiceRecord(overrides: Partial<InvoiceRecord> = {}): InvoiceRecord {
  return {
    id: "inv-1",
    number: "KES-0007",
    revision: 3,
    client_id: "c1",
    client_name: "Northwind",
    issuance_state: "issued",
    approval_state: "approved",
    collection_state: "unpaid",
    due_at: "2026-03-15T12:00:00Z",
    created_at: "2026-03-01T10:00:00Z",
    total: 162375,
    provider: "demo",
    provider_url: null,
    provider_pdf: null,
    memo: "",
    po_reference: "",
    subtotal: 150000,
    discount: 0,
    tax: 12375,
    tax_bps: 825,
    paid_amount: 0,
    business_snapshot: { name: "Lane Studio", email: "hello@lane.example", address: "9 Quay Road" },
    client_snapshot: party,
    ...overrides,
  };
}

export function invoiceLine(overrides: Partial<InvoiceLine> = {}): InvoiceLine {
  return {
    id: "line-1",
    description: "Navigation polish",
    service_start: "2026-03-02T15:00:00Z",
    service_end: null,
    source_kind: "time",
    quantity_seconds: 36_000,
    amount: 150_000,
    ...overrides,
  };
}

export function portalReading(overrides: Partial<Portal> = {}, invoice: Partial<InvoiceRecord> = {}): Portal {
  return { invoice: invoiceRecord(invoice), lines: [invoiceLine()], payments: [], savedMethod: null, ...overrides };
}

export function invoiceDetail(overrides: Partial<InvoiceDetail> = {}, invoice: Partial<InvoiceRecord> = {}): InvoiceDetail {
  return {
    invoice: invoiceRecord(invoice),
    lines: [invoiceLine()],
    sources: [],
    timeline: [],
    profile: null,
    operations: [],
    ...overrides,
  };
}
