// Request bodies (camel case) as the server's rules accept them; forms check
// their input with these before sending.
import { z } from "zod";
import { isValidTimeZone } from "../format";
import { billingModel, color, currency, dateTime, evidenceKind, id, money, ROUNDING_MINUTES } from "./common";

const nullishId = id.nullish();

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
  // Left out, the server uses the workspace's terms.
  paymentTerms: z.number().int().min(0).max(365).optional(),
  color: color.default("#9fab9a"),
});

export const projectSchema = z.object({
  currency,
  clientId: id,
  name: z.string().trim().min(1).max(120),
  description: z.string().max(2000).default(""),
  model: billingModel,
  rate: money.nullish(),
  fee: money.default(0),
  estimateSeconds: z.number().int().positive().nullish(),
  costRate: money.nullish(),
  targetRate: money.nullish(),
  color: color.default("#b6ac86"),
});

/** PATCH "/api/v1/projects/{id}" from the project dialog; `model` and `fee` only while no work exists. */
export const projectEditSchema = z.object({
  currency,
  name: z.string().trim().min(1).max(120),
  description: z.string().max(2000).default(""),
  rate: money.nullish(),
  estimateSeconds: z.number().int().positive().nullish(),
  model: billingModel.optional(),
  fee: money.optional(),
});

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

export const developmentSessionSchema = z.object({
  id,
  repositoryId: id,
  branch: z.string().max(120),
  startedAt: dateTime,
  endedAt: dateTime,
  inferredSeconds: z.number().int().min(0).max(604_800),
  mergeSeconds: z.number().int().min(30).max(7200).default(300),
  evidence: z
    .array(z.object({ at: dateTime, kind: evidenceKind, detail: z.string().max(250).default("") }))
    .max(500),
});
