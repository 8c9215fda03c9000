// @vitest-environment node
import { describe, expect, it } from "vitest";
import { entryStatus } from "./entry-status";

describe("entryStatus", () => {
  it.each([
    ["an invoiced entry, reviewed or not", { invoice_id: "i1", reviewed: false, treatment: "hourly" }, "Allocated"],
    ["unreviewed work", { invoice_id: null, reviewed: false, treatment: "hourly" }, "review"],
    ["reviewed hourly work", { invoice_id: null, reviewed: true, treatment: "hourly" }, "Billable"],
    ["reviewed fixed-price work", { invoice_id: null, reviewed: true, treatment: "fixed" }, "Fixed price"],
    ["reviewed prepaid work", { invoice_id: null, reviewed: true, treatment: "prepaid" }, "Prepaid hours"],
    ["reviewed non-billable work", { invoice_id: null, reviewed: true, treatment: "nonbillable" }, "Non-billable"],
    ["reviewed overage", { invoice_id: null, reviewed: true, treatment: "overage" }, "Overage review"],
  ])("reads %s", (_case, entry, expected) => {
    const status = entryStatus(entry);
    expect(status.kind === "review" ? "review" : status.label).toBe(expected);
  });
});
