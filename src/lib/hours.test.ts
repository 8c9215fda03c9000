import { describe, expect, it } from "vitest";
import { hoursToSeconds, HOURS_MESSAGE } from "./hours";

describe("hours typed in a form", () => {
  it.each([
    ["20", 72_000],
    ["-0.25", -900],
    ["0.0001", 0],
    ["1.00014", 3601],
    [" 1.5 ", 5400],
  ])("%s hours are %i seconds", (text, seconds) => {
    expect(hoursToSeconds(text)).toBe(seconds);
  });

  it.each(["", "abc", "Infinity"])("refuses %j", (text) => {
    expect(() => hoursToSeconds(text)).toThrow(HOURS_MESSAGE);
  });
});
