// @vitest-environment node
import { describe, expect, it } from "vitest";
import { percentOrDash, utilisationLine } from "./utilisation";

describe("the utilisation figures", () => {
  it.each([
    [null, "No time yet", "—"],
    [0, "0% billable", "0%"],
    [0.004, "0% billable", "0%"],
    [0.625, "63% billable", "63%"],
    [0.8333, "83% billable", "83%"],
    [1, "100% billable", "100%"],
  ])("reads %s as %j on Today and %j on Reports", (fraction, today, reports) => {
    expect(utilisationLine(fraction)).toBe(today);
    expect(percentOrDash(fraction)).toBe(reports);
  });
});
