// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { LocalDevelopment } from "../../lib/schemas/tracking";
import { activityLine, NO_ACTIVE_SESSION, todayLine } from "./summary-lines";

const local = (sessions: LocalDevelopment["sessions"]): LocalDevelopment => ({
  repositories: [
    { id: "r1", serverId: null, identity: "a/web", name: "web", path: "/w", branch: "main", defaultBranch: null, mode: "assisted", lastActivity: null, error: null },
  ],
  sessions,
  settings: { idleSeconds: 600, mergeSeconds: 300, minimumSeconds: 300 },
});
const session = (id: string, state: LocalDevelopment["sessions"][number]["state"], inferredSeconds: number) => ({
  id,
  repositoryId: "r1",
  branch: "feature/x",
  startedAt: 0,
  endedAt: 0,
  inferredSeconds,
  state,
  evidence: [],
});

describe("activityLine", () => {
  it.each<[string, LocalDevelopment | undefined, string]>([
    ["no local state yet", undefined, NO_ACTIVE_SESSION],
    ["only finished sessions", local([session("a", "completed", 900)]), NO_ACTIVE_SESSION],
    ["one active session", local([session("a", "active", 5400)]), "web · feature/x · active · 1.5h estimated"],
    [
      "open sessions joined",
      local([session("a", "paused", 360), session("b", "completed", 1), session("c", "active", 0)]),
      "web · feature/x · paused · 0.1h estimated; web · feature/x · active · 0.0h estimated",
    ],
  ])("%s", (_name, state, expected) => {
    expect(activityLine(state)).toBe(expected);
  });
});

describe("todayLine", () => {
  const now = new Date("2026-03-03T03:00:00Z"); // still March 2 in Chicago
  it("counts today's row in the workspace zone and values hourly entries started today", () => {
    const line = todayLine({
      pendingSuggestions: 3,
      daily: [
        { date: "2026-03-01", billable: 99_999, nonbillable: 0 },
        { date: "2026-03-02", billable: 5400, nonbillable: 1800 },
      ],
      entries: [
        { started_at: "2026-03-02T15:00:00Z", treatment: "hourly", billed_seconds: 100, rate: 15000 }, // 416.67 → 417
        { started_at: "2026-03-02T16:00:00Z", treatment: "hourly", billed_seconds: 100, rate: 15000 }, // 417 again
        { started_at: "2026-03-02T17:00:00Z", treatment: "fixed", billed_seconds: 3600, rate: 15000 },
        { started_at: "2026-03-03T12:00:00Z", treatment: "hourly", billed_seconds: 3600, rate: 15000 },
      ],
      timeZone: "America/Chicago",
      now,
    });
    expect(line).toBe(
      "3 session suggestions to review · Today: 2.0h tracked · 1.5h billable · 0.5h nonbillable · $8 hourly entry value (start dates)",
    );
  });

  it("counts 0 without a row for today", () => {
    expect(todayLine({ pendingSuggestions: 0, daily: [], entries: [], timeZone: "UTC", now })).toBe(
      "0 session suggestions to review · Today: 0.0h tracked · 0.0h billable · 0.0h nonbillable · $0 hourly entry value (start dates)",
    );
  });
});
