// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  DOLLARS_MESSAGE,
  formatClock,
  formatHours,
  formatLongDate,
  formatMoney,
  formatShortDate,
  formatTime,
  initials,
  isValidTimeZone,
  parseDollars,
} from "./format";

describe("formatMoney", () => {
  it.each([
    [0, false, "$0"],
    [12345, false, "$123"],
    [12345, true, "$123.45"],
    [123456789, false, "$1,234,568"],
    [5, true, "$0.05"],
    [-2500, true, "-$25.00"],
  ])("shows %i cents (with cents: %s) as %s", (cents, withCents, expected) => {
    expect(formatMoney(cents, withCents)).toBe(expected);
  });
});

describe("formatHours", () => {
  it.each([
    [0, "0.0h"],
    [5400, "1.5h"],
    [3600 * 40, "40.0h"],
    [100, "0.0h"],
    [200, "0.1h"],
  ])("shows %i seconds as %s", (seconds, expected) => {
    expect(formatHours(seconds)).toBe(expected);
  });
});

describe("formatClock", () => {
  it.each([
    [425, "00:07:05"],
    [0, "00:00:00"],
    [-30, "00:00:00"],
    [59.9, "00:00:59"],
    [43200, "12:00:00"],
    [360000 + 61, "100:01:01"],
    [Number.NaN, "00:00:00"],
  ])("shows %d seconds as %s", (seconds, expected) => {
    expect(formatClock(seconds)).toBe(expected);
  });
});

describe("parseDollars", () => {
  it.each([
    ["12.5", 1250],
    ["150", 15000],
    ["150.00", 15000],
    ["0.07", 7],
    ["007", 700],
  ])("reads %s as %i cents", (text, cents) => {
    expect(parseDollars(text)).toBe(cents);
  });

  it.each(["12.", "1.234", ".5", "", " 12", "12 ", "-1", "1,000", "1e3", "abc"])(
    "refuses %j with the form's message",
    (text) => {
      expect(() => parseDollars(text)).toThrow(DOLLARS_MESSAGE);
    },
  );
});

describe("initials", () => {
  it.each([
    ["Avery Lane", "AL"],
    ["Avery", "A"],
    ["Avery  Jo Lane", "AJ"],
    ["", ""],
    ["Émile Zola", "ÉZ"],
  ])("reads %j as %j", (name, expected) => {
    expect(initials(name)).toBe(expected);
  });
});

describe("dates in a named zone", () => {
  const instant = "2026-03-02T04:30:00Z"; // late evening of 1 March in Chicago

  it("defaults to America/Chicago", () => {
    expect(formatShortDate(instant)).toBe("Mar 1");
    expect(formatLongDate(instant)).toBe("Sunday, March 1");
    expect(formatTime(instant)).toBe("10:30 PM");
  });

  it("uses the zone it is given", () => {
    expect(formatShortDate(instant, "Europe/London")).toBe("Mar 2");
    expect(formatTime(instant, "UTC")).toBe("4:30 AM");
  });

  it("keeps a bare calendar date on its own day in any zone", () => {
    expect(formatShortDate("2026-09-01", "Pacific/Honolulu")).toBe("Sep 1");
    expect(formatShortDate("2026-09-01", "Asia/Tokyo")).toBe("Sep 1");
  });

  it.each([
    ["America/Chicago", true],
    ["UTC", true],
    ["Mars/Olympus", false],
    ["", false],
  ])("accepts %j as a time zone: %s", (zone, valid) => {
    expect(isValidTimeZone(zone)).toBe(valid);
  });
});
