import { describe, expect, it } from "vitest";
import { DOLLARS_MESSAGE } from "../../lib/format";
import { outstanding, readable, revisionFromForm, type InvoiceForm } from "./invoice-form";

const form: InvoiceForm = {
  lines: [{ id: "l1", description: "Design review", amount: 100 }],
  discount: "12.50",
  taxPercent: "8.25",
  dueDate: "2026-04-15",
  poReference: " PO-7 ",
  memo: "Thanks",
};

describe("the revision an edit sends", () => {
  it("reads the discount as cents, the tax as basis points and the due date at noon UTC", () => {
    expect(revisionFromForm(form, 3)).toEqual({
      revision: 3,
      memo: "Thanks",
      dueAt: "2026-04-15T12:00:00Z",
      poReference: "PO-7",
      discount: 1250,
      taxBps: 825,
      lines: [{ id: "l1", description: "Design review" }],
    });
  });

  it.each([
    ["discount", { discount: "-1" }],
    ["tax", { taxPercent: "8.255" }],
  ])("refuses a malformed %s", (_name, change) => {
    expect(() => revisionFromForm({ ...form, ...change }, 1)).toThrow(DOLLARS_MESSAGE);
  });
});

describe("figures of the side panel", () => {
  it.each([
    [10_000, 2_500, 7_500],
    [10_000, 12_000, 0],
  ])("owes %i − %i = %i", (total, paid, owed) => {
    expect(outstanding(total, paid)).toBe(owed);
  });

  it.each([
    ["authentication_required", false, "authentication required"],
    ["invoice.revised_draft", true, "invoice revised draft"],
  ])("%s reads %s", (value, every, words) => {
    expect(readable(value, every)).toBe(words);
  });
});
