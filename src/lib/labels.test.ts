// @vitest-environment node
import { describe, expect, it } from "vitest";
import { billingModelLabels, statusLabel } from "./labels";

describe("statusLabel", () => {
  it.each([
    ["review", "Needs approval"],
    ["local", "Draft"],
    ["unpaid", "Awaiting payment"],
    ["disputed", "Needs reconciliation"],
    ["written_off", "Written off"],
    ["reconcile", "reconcile"],
    ["constructor", "constructor"],
  ])("reads %j as %j", (status, label) => {
    expect(statusLabel(status)).toBe(label);
  });

  it("names every billing model", () => {
    expect(billingModelLabels).toEqual({
      hourly: "Hourly",
      fixed: "Fixed price",
      prepaid: "Prepaid hours",
      support: "Recurring support",
    });
  });
});
