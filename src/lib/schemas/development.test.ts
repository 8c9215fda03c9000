// @vitest-environment node
import { describe, expect, it } from "vitest";
import { descriptionReply, developmentSessionsReply } from "./development";

/** A session as the server lists it for review. */
const session = {
  id: "d1",
  version: 3,
  status: "suggested",
  repository_id: "g1",
  alias: "site",
  identity: "acme/site",
  branch: "main",
  client_id: null,
  client_name: null,
  project_id: null,
  project_name: null,
  task_id: null,
  billable: true,
  description: "",
  started_at: "2026-03-02T09:00:00Z",
  ended_at: "2026-03-02T10:00:00Z",
  proposed_started_at: null,
  inferred_seconds: 3300,
  adjusted_seconds: null,
  confidence: "high",
  reason: "No project is mapped to this repository.",
  evidence: [{ at: "2026-03-02T09:00:00Z", kind: "file_activity", detail: "" }],
  time_entry_id: null,
  approved_at: null,
};

describe("development sessions and descriptions", () => {
  it.each([
    ["an unmapped suggested session", developmentSessionsReply, [session], true],
    ["an approved session with its entry", developmentSessionsReply, [{ ...session, status: "approved", time_entry_id: "e1", approved_at: "2026-03-03T00:00:00Z", adjusted_seconds: 3600 }], true],
    ["a session in no known state", developmentSessionsReply, [{ ...session, status: "pending" }], false],
    ["evidence of an unknown kind", developmentSessionsReply, [{ ...session, evidence: [{ at: "x", kind: "typing", detail: "" }] }], false],
    ["the template's suggestions", descriptionReply, { provider: "template", warnings: [], suggestions: [{ description: "Built navigation.", sourceIds: ["e1"], warnings: [] }] }, true],
    ["suggestions whose sources are in snake case", descriptionReply, { provider: "openai", warnings: [], suggestions: [{ description: "x", source_ids: ["e1"], warnings: [] }] }, false],
  ])("%s is readable: %s", (_case, contract, value, readable) => {
    expect(contract.schema.safeParse(value).success).toBe(readable);
  });
});
