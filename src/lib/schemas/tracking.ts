// The desktop's local activity tracker as the interface sees it: the records
// that `tracking_state` answers, limited to one workspace. Times are Unix
// seconds; durations are seconds.
import { z } from "zod";
import { reply } from "../reply";
import { evidenceKind } from "./common";

export const TRACKING_MODES = ["manual", "assisted", "automatic"] as const;
export type TrackingMode = (typeof TRACKING_MODES)[number];

export const localRepositorySchema = z.object({
  id: z.string(),
  serverId: z.string().nullable(),
  identity: z.string(),
  name: z.string(),
  path: z.string(),
  branch: z.string(),
  defaultBranch: z.string().nullable(),
  mode: z.string(),
  lastActivity: z.number().nullable(),
  error: z.string().nullable(),
});
export type LocalRepository = z.infer<typeof localRepositorySchema>;

export const localEvidenceSchema = z.object({ at: z.number(), kind: evidenceKind, detail: z.string() });
export type LocalEvidence = z.infer<typeof localEvidenceSchema>;

export const localSessionSchema = z.object({
  id: z.string(),
  repositoryId: z.string(),
  branch: z.string(),
  startedAt: z.number(),
  endedAt: z.number(),
  inferredSeconds: z.number(),
  // "interrupted" is accepted though the tracker never writes it.
  state: z.enum(["active", "paused", "completed", "interrupted"]),
  evidence: z.array(localEvidenceSchema),
});
export type LocalSession = z.infer<typeof localSessionSchema>;

export const trackingSettingsSchema = z.object({
  idleSeconds: z.number(),
  mergeSeconds: z.number(),
  minimumSeconds: z.number(),
});
export type TrackingSettings = z.infer<typeof trackingSettingsSchema>;

export const trackingStateSchema = z.object({
  repositories: z.array(localRepositorySchema),
  sessions: z.array(localSessionSchema),
  settings: trackingSettingsSchema,
});
export type TrackingState = z.infer<typeof trackingStateSchema>;
export const trackingStateReply = reply(trackingStateSchema, "the local activity");

/** The cached local state: the tracker's answer and the last pass's failure. */
export type LocalDevelopment = TrackingState & { syncError?: string };

/** An open session is still being observed. */
export function isOpen(session: LocalSession): boolean {
  return session.state === "active" || session.state === "paused";
}
