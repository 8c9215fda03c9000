// @vitest-environment node
import { describe, expect, it } from "vitest";
import { canSplit, splitMinuteChoices, type SplittableEntry } from "./split";

describe("splitMinuteChoices", () => {
  it.each([
    [600, [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    [659, [1, 2, 3, 4, 5, 6, 7, 8, 9]],
    [180, [1, 2]],
    [120, [1]],
    [119, []],
    [0, []],
  ])("for %i seconds offers %j", (seconds, choices) => {
    expect(splitMinuteChoices(seconds)).toEqual(choices);
  });
});

describe("canSplit", () => {
  const entry = (overrides: Partial<SplittableEntry> = {}): SplittableEntry => ({
    actual_seconds: 3600,
    invoice_id: null,
    reviewed: true,
    covered_seconds: 0,
    ...overrides,
  });

  it.each<[string, Partial<SplittableEntry>, boolean]>([
    ["a reviewed hour", {}, true],
    ["an invoiced entry", { invoice_id: "i1" }, false],
    ["an entry that needs review", { reviewed: false }, false],
    ["prepaid coverage", { covered_seconds: 60 }, false],
    ["an entry too short to cut", { actual_seconds: 90 }, false],
  ])("answers for %s", (_case, overrides, expected) => {
    expect(canSplit(entry(overrides))).toBe(expected);
  });
});
