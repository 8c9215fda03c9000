// @vitest-environment node
import { describe, expect, it } from "vitest";
import { invoiceDisplayStatus, type InvoiceStates } from "./invoice-status";

const now = new Date("2026-03-10T12:00:00Z");
const invoice = (overrides: Partial<InvoiceStates>): InvoiceStates => ({
  issuance_state: "issued",
  approval_state: "approved",
  collection_state: "unpaid",
  due_at: "2026-03-20T00:00:00Z",
  ...overrides,
});

describe("invoiceDisplayStatus", () => {
  it.each([
    ["a void invoice, paid or not", { issuance_state: "void", collection_state: "paid" }, "void"],
    ["an issued invoice not yet due", {}, "unpaid"],
    ["an issued invoice past its due date", { due_at: "2026-03-09T00:00:00Z" }, "overdue"],
    ["an issued invoice without a due date", { due_at: null }, "unpaid"],
    ["a draft under review", { issuance_state: "local", approval_state: "review" }, "review"],
    ["a queued invoice", { issuance_state: "queued" }, "queued"],
    ["a paid invoice", { collection_state: "paid" }, "paid"],
    ["a partly paid overdue invoice", { collection_state: "partial", due_at: "2026-03-01T00:00:00Z" }, "partial"],
  ])("shows %s as %j", (_case, overrides, status) => {
    expect(invoiceDisplayStatus(invoice(overrides), now)).toBe(status);
  });
});
