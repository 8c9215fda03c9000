// @vitest-environment node
import { describe, expect, it } from "vitest";
import { periodRange } from "./period";

// 1 March 2026 is a Sunday.
const sundayNoonUtc = new Date("2026-03-01T18:00:00Z");

describe("periodRange", () => {
  it.each([
    ["week", 1, "2026-02-23"],
    ["week", 0, "2026-03-01"],
    ["week", 6, "2026-02-28"],
    ["month", 1, "2026-03-01"],
  ] as const)("gives a %s with week start %i from %s to tomorrow", (kind, weekStart, from) => {
    expect(periodRange(kind, "America/Chicago", weekStart, sundayNoonUtc)).toEqual({ from, to: "2026-03-02" });
  });

  it("takes today from the workspace's zone, not from UTC", () => {
    const lateSundayInChicago = new Date("2026-03-02T04:30:00Z");
    expect(periodRange("week", "America/Chicago", 1, lateSundayInChicago)).toEqual({
      from: "2026-02-23",
      to: "2026-03-02",
    });
    expect(periodRange("week", "UTC", 1, lateSundayInChicago)).toEqual({ from: "2026-03-02", to: "2026-03-03" });
  });

  it("crosses month and year ends", () => {
    expect(periodRange("week", "UTC", 1, new Date("2027-01-01T10:00:00Z"))).toEqual({
      from: "2026-12-28",
      to: "2027-01-02",
    });
    expect(periodRange("month", "UTC", 1, new Date("2028-02-29T10:00:00Z"))).toEqual({
      from: "2028-02-01",
      to: "2028-03-01",
    });
  });
});
