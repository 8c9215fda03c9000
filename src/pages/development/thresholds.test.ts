// @vitest-environment node
import { describe, expect, it } from "vitest";
import { minutesOf, secondsOf, THRESHOLDS_MESSAGE, thresholdMinutes, thresholdsFromMinutes } from "./thresholds";

describe("threshold minutes and seconds", () => {
  it.each([
    [600, "10"],
    [45, "0.75"],
    [0, "0"],
  ])("shows %i seconds as %s minutes", (seconds, minutes) => {
    expect(minutesOf(seconds)).toBe(minutes);
  });

  it.each([
    ["10", 600],
    ["1.5", 90],
    ["1.33", 80],
    ["0.0083", 0],
    ["1.01", 61],
    [" 2 ", 120],
    ["-1", -60],
    ["", null],
    ["ten", null],
    ["1e400", null],
  ])("stores %j minutes as %s whole seconds", (minutes, seconds) => {
    expect(secondsOf(minutes)).toBe(seconds);
  });

  it("round-trips the stored settings", () => {
    const settings = { idleSeconds: 600, mergeSeconds: 45, minimumSeconds: 300 };
    expect(thresholdsFromMinutes(thresholdMinutes(settings))).toEqual(settings);
  });

  it("refuses a field that is not a number with the tracker's message", () => {
    expect(thresholdsFromMinutes({ idle: "10", merge: "", minimum: "5" })).toBe(THRESHOLDS_MESSAGE);
  });
});
