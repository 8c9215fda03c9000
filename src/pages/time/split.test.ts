// @vitest-environment node
import { describe, expect, it } from "vitest";
import { splitCandidate, splitMinuteChoices, type SplittableEntry } from "./split";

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

describe("splitCandidate", () => {
  const entry = (id: string, overrides: Partial<SplittableEntry> = {}) => ({
    id,
    actual_seconds: 3600,
    invoice_id: null,
    reviewed: true,
    covered_seconds: 0,
    ...overrides,
  });

  it.each([
    ["the first entry when it qualifies", [entry("a"), entry("b")], "a"],
    ["past an invoiced entry", [entry("a", { invoice_id: "i1" }), entry("b")], "b"],
    ["past an entry that needs review", [entry("a", { reviewed: false }), entry("b")], "b"],
    ["past prepaid coverage", [entry("a", { covered_seconds: 60 }), entry("b")], "b"],
    ["past an entry too short to cut", [entry("a", { actual_seconds: 90 }), entry("b")], "b"],
    ["nothing when none qualifies", [entry("a", { reviewed: false })], undefined],
  ])("chooses %s", (_case, entries, chosen) => {
    expect(splitCandidate(entries)?.id).toBe(chosen);
  });
});
