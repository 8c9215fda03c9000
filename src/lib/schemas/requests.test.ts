// @vitest-environment node
import { describe, expect, it } from "vitest";
import {
  branchRuleSchema,
  commitContextSchema,
  developmentSessionSchema,
  invoiceRevisionSchema,
  timerActionSchema,
  TIME_ZONE_MESSAGE,
  workspaceSettingsSchema,
} from "./requests";

const uuid = "8d4a7b1e-2f3c-4d5e-9a6b-7c8d9e0f1a2b";

const settings = {
  name: "North Studio",
  businessEmail: "hello@north.example",
  timezone: "America/Chicago",
  defaultRate: 15000,
};

describe("workspace settings", () => {
  it("fills the defaults of a minimal body", () => {
    expect(workspaceSettingsSchema.parse(settings)).toMatchObject({
      currency: "USD",
      businessAddress: "",
      paymentTerms: 14,
      weekStart: 1,
      roundingMinutes: 0,
      aiEnabled: false,
      digestEnabled: false,
    });
  });

  it.each([
    [{ roundingMinutes: 6 }, true],
    [{ roundingMinutes: 20 }, false],
    [{ weekStart: 7 }, false],
    [{ paymentTerms: 366 }, false],
    [{ defaultRate: 100_000_001 }, false],
    [{ defaultRate: 12.5 }, false],
    [{ name: "   " }, false],
    [{ businessEmail: "not an address" }, false],
    [{ capacitySeconds: null, targetRate: null }, true],
  ])("with %j is accepted: %s", (change, accepted) => {
    expect(workspaceSettingsSchema.safeParse({ ...settings, ...change }).success).toBe(accepted);
  });

  it("refuses an unknown time zone with the form's message", () => {
    const result = workspaceSettingsSchema.safeParse({ ...settings, timezone: "Mars/Olympus" });
    expect(result.success).toBe(false);
    expect(result.error?.issues[0]?.message).toBe(TIME_ZONE_MESSAGE);
  });
});

describe("timer actions", () => {
  it("refuses a description over 2,000 characters", () => {
    const body = { action: "start", projectId: uuid, description: "x".repeat(2001) };
    expect(timerActionSchema.safeParse(body).success).toBe(false);
  });

  it.each([
    [{ action: "start", projectId: uuid }, true],
    [{ action: "switch", projectId: uuid, version: 3 }, true],
    [{ action: "switch", projectId: uuid }, false],
    [{ action: "pause", version: 2 }, true],
    [{ action: "stop" }, false],
    [{ action: "rewind", version: 1 }, false],
  ])("%j is accepted: %s", (body, accepted) => {
    expect(timerActionSchema.safeParse(body).success).toBe(accepted);
  });
});

describe("other request bodies", () => {
  it.each([
    ["a branch rule with a space", branchRuleSchema, { pattern: "feature x", projectId: null, billable: true }, false],
    ["a branch rule with a glob", branchRuleSchema, { pattern: "release/*", projectId: uuid, billable: false }, true],
    [
      "a commit ref in upper-case hex",
      commitContextSchema,
      { identity: "acme/site", commits: [{ ref: "ABCDEF1", occurredAt: "2026-03-01T09:00:00Z" }] },
      false,
    ],
    [
      "a commit ref in lower-case hex",
      commitContextSchema,
      { identity: "acme/site", commits: [{ ref: "abcdef1", occurredAt: "2026-03-01T09:00:00+02:00" }] },
      true,
    ],
    [
      "a commit time without an offset",
      commitContextSchema,
      { identity: "acme/site", commits: [{ ref: "abcdef1", occurredAt: "2026-03-01T09:00:00" }] },
      false,
    ],
    ["an invoice revision without lines", invoiceRevisionSchema, { revision: 1, memo: "", lines: [] }, false],
    [
      "an invoice revision with 501 lines",
      invoiceRevisionSchema,
      { revision: 1, memo: "", lines: Array.from({ length: 501 }, () => ({ id: uuid, description: "Work" })) },
      false,
    ],
  ])("%s is accepted: %s", (_case, schema, body, accepted) => {
    expect(schema.safeParse(body).success).toBe(accepted);
  });

  const session = {
    id: uuid,
    repositoryId: uuid,
    branch: "main",
    startedAt: "2026-03-01T09:00:00Z",
    endedAt: "2026-03-01T10:00:00Z",
    inferredSeconds: 3600,
    evidence: [],
  };

  it("refuses a development session longer than a week and defaults its merge gap", () => {
    expect(developmentSessionSchema.safeParse({ ...session, inferredSeconds: 604_801 }).success).toBe(false);
    expect(developmentSessionSchema.parse(session).mergeSeconds).toBe(300);
  });
});
