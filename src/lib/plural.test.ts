// @vitest-environment node
import { describe, expect, it } from "vitest";
import { plural } from "./plural";

describe("plural", () => {
  it.each<[number, string, string | undefined, string]>([
    [1, "project", undefined, "1 project"],
    [0, "project", undefined, "0 projects"],
    [2, "eligible source", undefined, "2 eligible sources"],
    [1, "entry", "entries", "1 entry"],
    [3, "entry", "entries", "3 entries"],
  ])("reads %i %s as the number says", (count, one, many, text) => {
    expect(plural(count, one, many)).toBe(text);
  });
});
