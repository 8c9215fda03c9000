// The workspace server's vocabulary as the interface speaks it: request bodies
// (camel case) that forms validate before sending, and the reply records
// (snake case) the screens read. Only the timer reply is validated at run time;
// the other reply schemas give the screens their types.
import { z } from "zod";
import { isValidTimeZone } from "./format";

// ---- Shared pieces -------------------------------------------------------

/** Identifiers are UUIDs; seeded records need not carry a version nibble. */
export const id = z.guid();
export const money = z.number().int().min(0).max(100_000_000);
export const currency = z.literal("USD").default("USD");
/** Request timestamps must name their offset ("Z" or "+hh:mm"). */
export const dateTime = z.iso.datetime({ offset: true });
export const calendarDate = z.iso.date();
const nullishId = id.nullish();
const color = z.string().regex(/^#[0-9a-fA-F]{6}$/);

export const errorEnvelopeSchema = z.object({
  error: z.object({ code: z.string(), message: z.string(), requestId: z.string().optional() }),
});

// ---- Request bodies ------------------------------------------------------

const timerStart = z.object({
  action: z.literal("start"),
  projectId: id,
  taskId: nullishId,
  description: z.string().max(2000).default(""),
  billable: z.boolean().default(true),
});
export const timerActionSchema = z.discriminatedUnion("action", [
  timerStart,
  timerStart.extend({ action: z.literal("switch"), version: z.number().int() }),
  z.object({ action: z.enum(["pause", "resume", "stop"]), version: z.number().int() }),
]);
export type TimerAction = z.input<typeof timerActionSchema>;

export const timerCorrectionSchema = z.object({ endedAt: dateTime, version: z.number().int() });

export const timeEntrySchema = z.object({
  projectId: id,
  taskId: nullishId,
  description: z.string().max(2000).default(""),
  privateNote: z.string().max(4000).default(""),
  startedAt: dateTime,
  endedAt: dateTime,
  billable: z.boolean().default(true),
  rateOverride: money.optional(),
  acknowledgeOverlap: z.boolean().default(false),
});

export const sessionApprovalSchema = timeEntrySchema.extend({
  version: z.number().int().positive(),
  description: z.string().trim().min(1).max(2000),
});

export const clientSchema = z.object({
  currency,
  name: z.string().trim().min(1).max(120),
  email: z.email(),
  address: z.string().max(2000).default(""),
  defaultRate: money.nullish(),
  paymentTerms: z.number().int().min(0).max(365).default(14),
  color: color.default("#9fab9a"),
});

export const projectSchema = z.object({
  currency,
  clientId: id,
  name: z.string().trim().min(1).max(120),
  description: z.string().max(2000).default(""),
  model: z.enum(["hourly", "fixed", "prepaid", "support"]),
  rate: money.nullish(),
  fee: money.default(0),
  estimateSeconds: z.number().int().positive().nullish(),
  costRate: money.nullish(),
  targetRate: money.nullish(),
  color: color.default("#b6ac86"),
});

export const ROUNDING_MINUTES = [0, 1, 5, 6, 10, 15, 30] as const;
export const TIME_ZONE_MESSAGE = "Choose a valid IANA time zone";
const timeZone = z.string().refine(isValidTimeZone, { message: TIME_ZONE_MESSAGE });

export const workspaceSettingsSchema = z.object({
  currency,
  name: z.string().trim().min(1).max(120),
  businessEmail: z.email(),
  businessAddress: z.string().max(2000).default(""),
  timezone: timeZone,
  defaultRate: money,
  costRate: money.nullish(),
  targetRate: money.nullish(),
  capacitySeconds: z.number().int().positive().nullish(),
  paymentTerms: z.number().int().min(0).max(365).default(14),
  weekStart: z.number().int().min(0).max(6).default(1),
  roundingMinutes: z
    .number()
    .refine((n) => (ROUNDING_MINUTES as readonly number[]).includes(n), { message: "Choose a rounding increment" })
    .default(0),
  aiEnabled: z.boolean().default(false),
  digestEnabled: z.boolean().default(false),
});
export type WorkspaceSettings = z.input<typeof workspaceSettingsSchema>;

export const onboardingSchema = workspaceSettingsSchema.pick({
  name: true,
  businessEmail: true,
  businessAddress: true,
  timezone: true,
  defaultRate: true,
});
export type Onboarding = z.input<typeof onboardingSchema>;

const idList = (max: number) => z.array(id).max(max).default([]);
export const invoiceDraftSchema = z.object({
  currency,
  clientId: id,
  timeEntryIds: idList(500),
  milestoneIds: idList(50),
  periodIds: idList(50),
  bucketIds: idList(50),
  groupBy: z.enum(["project", "task", "date"]).default("project"),
});

export const invoiceRevisionSchema = z.object({
  revision: z.number().int().positive(),
  memo: z.string().max(4000),
  dueAt: dateTime.optional(),
  poReference: z.string().max(120).default(""),
  discount: money.default(0),
  taxBps: z.number().int().min(0).max(10_000).default(0),
  lines: z
    .array(z.object({ id, description: z.string().trim().min(1).max(2000) }))
    .min(1)
    .max(500),
});

export const invoiceApprovalSchema = z.object({
  revision: z.number().int().positive(),
  action: z.enum(["send", "charge"]),
  confirmedTotal: money,
});

export const entryChangeSchema = z.object({
  version: z.number().int(),
  description: z.string().max(2000).optional(),
  reviewed: z.boolean().optional(),
  delete: z.boolean().optional(),
  overageDecision: z.enum(["invoice", "write_off"]).optional(),
  splitSeconds: z.number().int().positive().optional(),
  startedAt: dateTime.optional(),
  endedAt: dateTime.optional(),
  billable: z.boolean().optional(),
  acknowledgeOverlap: z.boolean().default(false),
});

export const commitContextSchema = z.object({
  identity: z
    .string()
    .max(250)
    .regex(/^[A-Za-z0-9_.-]+\/[A-Za-z0-9_.\/-]+$/),
  commits: z
    .array(
      z.object({
        ref: z.string().regex(/^[0-9a-f]{7,64}$/),
        occurredAt: dateTime,
        subject: z.string().max(250).optional(),
        branch: z.string().max(120).optional(),
      }),
    )
    .max(100),
});
export type CommitContext = z.infer<typeof commitContextSchema>;

export const branchRuleSchema = z.object({
  pattern: z
    .string()
    .trim()
    .min(1)
    .max(120)
    .regex(/^[A-Za-z0-9_./*?-]+$/),
  projectId: id.nullable(),
  taskId: nullishId,
  billable: z.boolean(),
});

export const repositorySettingsSchema = z.object({
  projectId: id.nullable(),
  taskId: nullishId,
  billable: z.boolean(),
  trackingEnabled: z.boolean(),
  rules: z.array(branchRuleSchema).max(100),
  version: z.number().int().positive(),
});

export const EVIDENCE_KINDS = [
  "file_activity",
  "branch_changed",
  "commit_detected",
  "idle",
  "interrupted",
  "simultaneous",
  "started",
  "completed",
] as const;

export const developmentSessionSchema = z.object({
  id,
  repositoryId: id,
  branch: z.string().max(120),
  startedAt: dateTime,
  endedAt: dateTime,
  inferredSeconds: z.number().int().min(0).max(604_800),
  mergeSeconds: z.number().int().min(30).max(7200).default(300),
  evidence: z
    .array(z.object({ at: dateTime, kind: z.enum(EVIDENCE_KINDS), detail: z.string().max(250).default("") }))
    .max(500),
});

// ---- Replies -------------------------------------------------------------

/** The one reply the interface validates; unknown timer fields are kept. */
export const timerSchema = z.looseObject({
  id,
  project_id: id,
  project_name: z.string(),
  client_name: z.string(),
  state: z.enum(["running", "paused"]),
  started_at: z.string(),
  segment_started_at: z.string().nullable(),
  accumulated_seconds: z.number().int(),
  version: z.number().int(),
  description: z.string(),
  billable: z.boolean(),
});
export type Timer = z.infer<typeof timerSchema>;

export const timerReplySchema = z.object({ timer: timerSchema.nullable(), serverTime: z.string() });
export type TimerReply = z.infer<typeof timerReplySchema>;

export const configSchema = z.object({
  appUrl: z.string(),
  googleEnabled: z.boolean(),
  demoEnabled: z.boolean(),
});
export type Config = z.infer<typeof configSchema>;

const nullableNumber = z.number().nullable();

export const workspaceSchema = z.object({
  id: z.string(),
  name: z.string(),
  timezone: z.string(),
  week_start: z.number(),
  default_rate: z.number(),
  target_rate: nullableNumber,
  cost_rate: nullableNumber,
  capacity_seconds: nullableNumber,
  payment_terms: z.number(),
  rounding_minutes: z.number(),
  ai_enabled: z.boolean(),
  digest_enabled: z.boolean(),
  business_email: z.string(),
  business_address: z.string(),
});
export type Workspace = z.infer<typeof workspaceSchema>;

export const projectRecordSchema = z.object({
  id: z.string(),
  name: z.string(),
  description: z.string(),
  client_id: z.string(),
  client_name: z.string(),
  status: z.enum(["active", "completed", "archived"]),
  model: z.enum(["hourly", "fixed", "prepaid", "support"]),
  rate: nullableNumber,
  fee: z.number(),
  color: z.string(),
  estimate_seconds: nullableNumber,
  actual_seconds: z.number(),
  billable_seconds: z.number(),
  realized_rate: nullableNumber,
  target_rate: nullableNumber,
  cost_rate: nullableNumber,
  cash: nullableNumber,
  contribution: nullableNumber,
  contribution_margin: nullableNumber,
  eligible_value: z.number(),
  underquote: z.boolean(),
});
export type ProjectRecord = z.infer<typeof projectRecordSchema>;

export const taskRecordSchema = z.object({
  id: z.string(),
  project_id: z.string(),
  title: z.string(),
  completed_at: z.string().nullable(),
});
export type TaskRecord = z.infer<typeof taskRecordSchema>;

export const invoiceSummarySchema = z.object({
  id: z.string(),
  number: z.string().nullable(),
  revision: z.number(),
  client_id: z.string(),
  client_name: z.string(),
  issuance_state: z.string(),
  approval_state: z.string(),
  collection_state: z.string(),
  due_at: z.string().nullable(),
  created_at: z.string(),
  total: z.number(),
});

export const repositoryRecordSchema = z.object({
  id: z.string(),
  identity: z.string(),
  alias: z.string(),
  project_id: z.string().nullable(),
  task_id: z.string().nullable(),
  billable: z.boolean(),
  tracking_enabled: z.boolean(),
  branch_rules: z.array(branchRuleSchema),
  version: z.number(),
});
export type RepositoryRecord = z.infer<typeof repositoryRecordSchema>;

const looseList = z.array(z.looseObject({ id: z.string() }));

export const snapshotSchema = z.object({
  mode: z.string(),
  serverTime: z.string(),
  user: z.object({ name: z.string() }),
  workspace: workspaceSchema,
  account: z.looseObject({ ready: z.boolean().optional() }).nullable(),
  timer: timerSchema.nullable(),
  metrics: z.looseObject({ from: z.string(), to: z.string() }),
  clients: looseList,
  projects: z.array(projectRecordSchema),
  tasks: z.array(taskRecordSchema),
  entries: looseList,
  milestones: looseList,
  buckets: looseList,
  periods: looseList,
  agreements: looseList,
  invoices: z.array(invoiceSummarySchema),
  suggestions: z.array(
    z.object({
      id: z.string(),
      status: z.enum(["pending", "accepted", "rejected"]),
      subject: z.string().nullable(),
      commit_ref: z.string(),
      reason: z.string(),
    }),
  ),
  notifications: z.array(
    z.object({ id: z.string(), kind: z.string(), title: z.string(), detail: z.string(), target: z.string() }),
  ),
  repositories: z.array(repositoryRecordSchema),
  closes: z.array(z.object({ starts_on: z.string(), ends_on: z.string(), step: z.number(), notes: z.string() })),
  operations: z.array(z.object({ id: z.string(), state: z.string(), error_code: z.string().nullable() })),
});
export type WorkspaceSnapshot = z.infer<typeof snapshotSchema>;

export const deviceSchema = z.object({
  id: z.string(),
  name: z.string(),
  scopes: z.array(z.string()),
  expires_at: z.string(),
  revoked_at: z.string().nullable(),
});
export type Device = z.infer<typeof deviceSchema>;

export const operationsSchema = z.object({
  delivery: z.array(
    z.object({
      id: z.string(),
      kind: z.string(),
      state: z.string(),
      error_code: z.string().nullable(),
      created_at: z.string(),
    }),
  ),
  webhooks: z.array(
    z.object({ id: z.string(), event_type: z.string(), state: z.string(), error_code: z.string().nullable() }),
  ),
});
export type Operations = z.infer<typeof operationsSchema>;

export const linkReplySchema = z.object({ url: z.string() });
export const deviceTokenReplySchema = z.object({ token: z.string() });
