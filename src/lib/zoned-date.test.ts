// @vitest-environment node
import { describe, expect, it } from "vitest";
import { zonedDate } from "./zoned-date";

describe("zonedDate", () => {
  it.each([
    ["2026-03-03T03:00:00Z", "America/Chicago", "2026-03-02"],
    ["2026-03-03T03:00:00Z", "Asia/Tokyo", "2026-03-03"],
    ["2026-12-31T23:30:00Z", "UTC", "2026-12-31"],
    ["2027-01-01T04:59:59Z", "America/New_York", "2026-12-31"],
  ])("dates %s in %s as %s", (moment, zone, expected) => {
    expect(zonedDate(moment, zone)).toBe(expected);
    expect(zonedDate(new Date(moment), zone)).toBe(expected);
  });
});
