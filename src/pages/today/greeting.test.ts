// @vitest-environment node
import { describe, expect, it } from "vitest";
import { greeting } from "./greeting";

describe("greeting", () => {
  it.each([
    ["Avery Lane", 0, "Good morning, Avery."],
    ["Avery Lane", 11, "Good morning, Avery."],
    ["Avery Lane", 12, "Good afternoon, Avery."],
    ["Avery Lane", 23, "Good afternoon, Avery."],
    ["  Mei   Chen ", 9, "Good morning, Mei."],
    ["", 9, "Good morning, there."],
    ["   ", 15, "Good afternoon, there."],
  ])("greets %j at %i o'clock with %j", (name, hour, expected) => {
    expect(greeting(name, hour)).toBe(expected);
  });
});
