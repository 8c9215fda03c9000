// Development sessions as the server keeps them for review, and the
// description helper's reply.
import { z } from "zod";
import { reply } from "../reply";
import { developmentSessionStatus, evidenceKind, seconds, timestamp } from "./common";

export const developmentSessionRecordSchema = z.object({
  id: z.string(),
  version: z.number().int(),
  status: developmentSessionStatus,
  repository_id: z.string(),
  alias: z.string(),
  identity: z.string(),
  branch: z.string(),
  client_id: z.string().nullable(),
  client_name: z.string().nullable(),
  project_id: z.string().nullable(),
  project_name: z.string().nullable(),
  task_id: z.string().nullable(),
  billable: z.boolean(),
  description: z.string(),
  started_at: timestamp,
  ended_at: timestamp,
  proposed_started_at: timestamp.nullable(),
  inferred_seconds: seconds,
  adjusted_seconds: seconds.nullable(),
  /** Shown as a word: "high", "medium" or "low". */
  confidence: z.string(),
  reason: z.string(),
  evidence: z.array(z.object({ at: timestamp, kind: evidenceKind, detail: z.string() })),
  time_entry_id: z.string().nullable(),
  approved_at: timestamp.nullable(),
});
export type DevelopmentSessionRecord = z.infer<typeof developmentSessionRecordSchema>;
export const developmentSessionsReply = reply(z.array(developmentSessionRecordSchema), "development sessions");

export const descriptionReplySchema = z.object({
  /** "template" for the deterministic fallback, "openai" for the AI provider. */
  provider: z.enum(["template", "openai"]),
  warnings: z.array(z.string()),
  suggestions: z.array(
    z.object({ description: z.string(), sourceIds: z.array(z.string()), warnings: z.array(z.string()) }),
  ),
});
export type DescriptionReply = z.infer<typeof descriptionReplySchema>;
export const descriptionReply = reply(descriptionReplySchema, "description suggestions");
