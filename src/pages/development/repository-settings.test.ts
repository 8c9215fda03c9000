// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { LocalRepository } from "../../lib/schemas/tracking";
import type { RepositoryRecord } from "../../lib/schemas/workspace";
import { modeAfterSave, repositoryDraft, repositorySettingsBody, repositorySummary } from "./repository-settings";

const record: RepositoryRecord = {
  id: "server-1",
  identity: "acme/web",
  alias: "Web",
  project_id: "p1",
  task_id: "t1",
  billable: true,
  tracking_enabled: true,
  branch_rules: [{ pattern: "client-b/*", projectId: "p2", taskId: null, billable: false }],
  version: 3,
};

const local = (mode: string): LocalRepository => ({
  id: "local-1",
  serverId: "server-1",
  identity: "acme/web",
  name: "web",
  path: "/src/web",
  branch: "main",
  defaultBranch: null,
  mode,
  lastActivity: null,
  error: null,
});

describe("repository settings", () => {
  it.each<[string, RepositoryRecord, LocalRepository | undefined, string]>([
    ["the local mode when the repository is on this device", record, local("assisted"), "Web · assisted"],
    ["sharing enabled elsewhere", record, undefined, "Web · summary sharing enabled"],
    ["disabled elsewhere", { ...record, tracking_enabled: false, alias: "" }, undefined, "acme/web · manual / disabled"],
  ])("summarises %s", (_name, server, device, expected) => {
    expect(repositorySummary(server, device)).toBe(expected);
  });

  it.each([
    ["automatic", "automatic"],
    ["assisted", "assisted"],
    ["manual", "assisted"],
  ])("starts the mode select at %s → %s", (mode, expected) => {
    expect(repositoryDraft(record, local(mode)).mode).toBe(expected);
  });

  it("sends empty choices as null, drops a task without its project, and keeps the version it edited", () => {
    const draft = repositoryDraft(record, local("assisted"));
    draft.rules.push({ pattern: "wip/*", projectId: "", taskId: "t9", billable: true });
    expect(repositorySettingsBody({ ...draft, projectId: "", taskId: "t1" }, 3)).toEqual({
      projectId: null,
      taskId: null,
      billable: true,
      trackingEnabled: true,
      rules: [
        { pattern: "client-b/*", projectId: "p2", taskId: null, billable: false },
        { pattern: "wip/*", projectId: null, taskId: null, billable: true },
      ],
      version: 3,
    });
  });

  it("observes the device only while tracking is enabled", () => {
    const draft = repositoryDraft(record, local("automatic"));
    expect(modeAfterSave(draft)).toBe("automatic");
    expect(modeAfterSave({ ...draft, trackingEnabled: false })).toBe("manual");
  });
});
