// The settings of one server repository as its panel edits them.
import type { RepositorySettingsBody } from "../../lib/api/development";
import type { LocalRepository, TrackingMode } from "../../lib/schemas/tracking";
import type { RepositoryRecord } from "../../lib/schemas/workspace";

export interface RuleDraft {
  pattern: string;
  projectId: string;
  taskId: string;
  billable: boolean;
}

export interface RepositoryDraft {
  projectId: string;
  taskId: string;
  billable: boolean;
  rules: RuleDraft[];
  trackingEnabled: boolean;
  /** The observed mode chosen for this device. */
  mode: "assisted" | "automatic";
}

export const NEW_RULE: RuleDraft = { pattern: "", projectId: "", taskId: "", billable: false };

export function repositoryDraft(record: RepositoryRecord, local: LocalRepository | undefined): RepositoryDraft {
  return {
    projectId: record.project_id ?? "",
    taskId: record.task_id ?? "",
    billable: record.billable,
    rules: record.branch_rules.map((rule) => ({
      pattern: rule.pattern,
      projectId: rule.projectId ?? "",
      taskId: rule.taskId ?? "",
      billable: rule.billable,
    })),
    trackingEnabled: record.tracking_enabled,
    mode: local?.mode === "automatic" ? "automatic" : "assisted",
  };
}

export function repositorySettingsBody(draft: RepositoryDraft, version: number): RepositorySettingsBody {
  return {
    projectId: draft.projectId || null,
    taskId: draft.projectId ? draft.taskId || null : null,
    billable: draft.billable,
    trackingEnabled: draft.trackingEnabled,
    rules: draft.rules.map((rule) => ({
      pattern: rule.pattern,
      projectId: rule.projectId || null,
      taskId: rule.projectId ? rule.taskId || null : null,
      billable: rule.billable,
    })),
    version,
  };
}

/** The device's mode after saving: observed only while the workspace enables tracking. */
export function modeAfterSave(draft: RepositoryDraft): TrackingMode {
  return draft.trackingEnabled ? draft.mode : "manual";
}

export function repositorySummary(record: RepositoryRecord, local: LocalRepository | undefined): string {
  const mode = local ? local.mode : record.tracking_enabled ? "summary sharing enabled" : "manual / disabled";
  return `${record.alias || record.identity} · ${mode}`;
}
