// @vitest-environment node
import { describe, expect, it } from "vitest";
import { elapsedSeconds, isLongSession } from "./elapsed";

const segmentStart = "2026-03-02T15:00:00Z";
const at = (iso: string) => Date.parse(iso);

describe("elapsedSeconds", () => {
  it.each([
    ["no timer", null, "2026-03-02T16:00:00Z", 0],
    ["a paused timer, whatever the time", { state: "paused", accumulated_seconds: 125, segment_started_at: null }, "2026-03-09T00:00:00Z", 125],
    ["a paused timer keeping a stale segment", { state: "paused", accumulated_seconds: 125, segment_started_at: segmentStart }, "2026-03-02T16:00:00Z", 125],
    ["a running timer", { state: "running", accumulated_seconds: 100, segment_started_at: segmentStart }, "2026-03-02T15:01:00.900Z", 160],
    ["a segment that starts slightly in the future", { state: "running", accumulated_seconds: 100, segment_started_at: segmentStart }, "2026-03-02T14:59:58Z", 100],
    ["a running timer without a segment", { state: "running", accumulated_seconds: 42, segment_started_at: null }, "2026-03-02T16:00:00Z", 42],
  ] as const)("counts %s", (_case, timer, now, expected) => {
    expect(elapsedSeconds(timer, at(now))).toBe(expected);
  });
});

describe("isLongSession", () => {
  it.each([
    [43_199, false],
    [43_200, false],
    [43_201, true],
  ])("at %i seconds warns: %s", (seconds, warns) => {
    expect(isLongSession(seconds)).toBe(warns);
  });
});
