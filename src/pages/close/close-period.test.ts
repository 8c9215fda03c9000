import { describe, expect, it } from "vitest";
import { closePeriod, entriesInPeriod, needsReview, savedClose, secondsByTreatment, stepLabel, uncoveredSeconds } from "./close-period";

describe("the close's period", () => {
  it.each([
    ["early in the month", "2026-03-02T10:00:00Z", "UTC", { from: "2026-03-01", to: "2026-04-01" }],
    ["late in the month, the same period", "2026-03-30T10:00:00Z", "UTC", { from: "2026-03-01", to: "2026-04-01" }],
    ["December rolls into the next year", "2026-12-31T10:00:00Z", "UTC", { from: "2026-12-01", to: "2027-01-01" }],
    ["the zone's own month", "2026-03-01T03:00:00Z", "America/Chicago", { from: "2026-02-01", to: "2026-03-01" }],
  ])("%s", (_name, now, zone, period) => {
    expect(closePeriod(zone, new Date(now))).toEqual(period);
  });

  it("finds the close saved for the same dates only", () => {
    const closes = [
      { starts_on: "2026-02-01", ends_on: "2026-03-01", step: 3, notes: "" },
      { starts_on: "2026-03-01T00:00:00Z", ends_on: "2026-04-01T00:00:00Z", step: 2, notes: "Chase Atlas" },
    ];
    expect(savedClose(closes, { from: "2026-03-01", to: "2026-04-01" })?.notes).toBe("Chase Atlas");
    expect(savedClose(closes, { from: "2026-03-01", to: "2026-03-16" })).toBeUndefined();
  });
});

describe("the step label", () => {
  it.each([
    [0, "STEP 1 OF 4"],
    [3, "STEP 4 OF 4"],
    [4, "STEP 4 OF 4"],
  ])("step %i reads %s", (step, label) => {
    expect(stepLabel(step)).toBe(label);
  });
});

describe("the period's work", () => {
  const period = { from: "2026-03-01", to: "2026-04-01" };
  it("holds entries from the first day up to, not including, the end date", () => {
    const entries = ["2026-02-28T23:59:00Z", "2026-03-01T00:00:00Z", "2026-03-31T23:00:00Z", "2026-04-01T00:00:00Z"].map(
      (started_at) => ({ started_at }),
    );
    expect(entriesInPeriod(entries, period).map((entry) => entry.started_at)).toEqual(["2026-03-01T00:00:00Z", "2026-03-31T23:00:00Z"]);
  });

  const fine = { invoice_id: null, reviewed: true, description: "Work", overlap: false };
  it.each([
    ["reviewed and described", fine, false],
    ["not reviewed", { ...fine, reviewed: false }, true],
    ["blank description", { ...fine, description: "  " }, true],
    ["overlapping", { ...fine, overlap: true }, true],
    ["on an invoice, whatever else", { ...fine, reviewed: false, invoice_id: "i1" }, false],
  ])("%s: needs review %s", (_name, entry, expected) => {
    expect(needsReview(entry)).toBe(expected);
  });

  it("sums actual time per treatment in the listed order, leaving overage aside", () => {
    const rows = secondsByTreatment([
      { treatment: "prepaid", actual_seconds: 3600 },
      { treatment: "hourly", actual_seconds: 1800 },
      { treatment: "overage", actual_seconds: 900 },
      { treatment: "hourly", actual_seconds: 1800 },
    ]);
    expect(rows).toEqual([
      { treatment: "hourly", seconds: 3600 },
      { treatment: "fixed", seconds: 0 },
      { treatment: "prepaid", seconds: 3600 },
      { treatment: "support", seconds: 0 },
      { treatment: "nonbillable", seconds: 0 },
    ]);
    expect(uncoveredSeconds({ actual_seconds: 5400, covered_seconds: 3600 })).toBe(1800);
  });
});
