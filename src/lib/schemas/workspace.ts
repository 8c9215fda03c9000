// The workspace snapshot, the one record every screen reads, with its
// sub-records (snake case, as the server writes them).
import { z } from "zod";
import { reply } from "../reply";
import {
  agreementFrequency,
  agreementStatus,
  billingModel,
  cents,
  collectionState,
  entryTreatment,
  id,
  issuanceState,
  nullableCents,
  paymentOperationState,
  projectStatus,
  seconds,
  suggestionStatus,
  timestamp,
} from "./common";
import { branchRuleSchema } from "./requests";

/** The running or paused timer; fields the interface does not name are kept. */
export const timerSchema = z.looseObject({
  id,
  project_id: id,
  project_name: z.string(),
  client_name: z.string(),
  state: z.enum(["running", "paused"]),
  started_at: timestamp,
  segment_started_at: timestamp.nullable(),
  accumulated_seconds: seconds,
  version: z.number().int(),
  description: z.string(),
  billable: z.boolean(),
});
export type Timer = z.infer<typeof timerSchema>;

export const timerReplySchema = z.object({ timer: timerSchema.nullable(), serverTime: timestamp });
export type TimerReply = z.infer<typeof timerReplySchema>;
export const timerReply = reply(timerReplySchema, "the timer");

export const workspaceSchema = z.object({
  id: z.string(),
  name: z.string(),
  timezone: z.string(),
  week_start: z.number().int(),
  default_rate: cents,
  target_rate: nullableCents,
  cost_rate: nullableCents,
  capacity_seconds: seconds.nullable(),
  payment_terms: z.number().int(),
  rounding_minutes: z.number().int(),
  ai_enabled: z.boolean(),
  digest_enabled: z.boolean(),
  business_email: z.string(),
  business_address: z.string(),
});
export type Workspace = z.infer<typeof workspaceSchema>;

/** The payment account; `ready` is absent until one is connected. */
export const accountSchema = z.object({ ready: z.boolean().optional() });

export const metricsSchema = z.object({
  from: z.string(),
  to: z.string(),
  actual_seconds: seconds,
  billable_seconds: seconds,
  eligible_value: cents,
  outstanding: cents,
  cash: cents,
  issued_value: cents,
  refunds: cents,
  fees: cents,
  /** Fractions of the period's time and of the workspace's capacity. */
  utilization: z.number().nullable(),
  capacity_utilization: z.number().nullable(),
  daily: z.array(z.object({ date: z.string(), billable: seconds, nonbillable: seconds })),
});
export type Metrics = z.infer<typeof metricsSchema>;

export const clientRecordSchema = z.object({
  id: z.string(),
  name: z.string(),
  email: z.string(),
  address: z.string(),
  color: z.string(),
  default_rate: nullableCents,
  payment_terms: z.number().int(),
  archived_at: timestamp.nullable(),
  project_count: z.number().int(),
  outstanding: cents,
});
export type ClientRecord = z.infer<typeof clientRecordSchema>;

export const projectRecordSchema = z.object({
  id: z.string(),
  name: z.string(),
  description: z.string(),
  client_id: z.string(),
  client_name: z.string(),
  status: projectStatus,
  model: billingModel,
  rate: nullableCents,
  fee: cents,
  color: z.string(),
  estimate_seconds: seconds.nullable(),
  actual_seconds: seconds,
  billable_seconds: seconds,
  realized_rate: nullableCents,
  target_rate: nullableCents,
  cost_rate: nullableCents,
  cash: nullableCents,
  contribution: nullableCents,
  contribution_margin: z.number().nullable(),
  eligible_value: cents,
  /** What a fixed fee falls short of the target rate, in cents (0 when it does not). */
  underquote: cents,
});
export type ProjectRecord = z.infer<typeof projectRecordSchema>;

export const taskRecordSchema = z.object({
  id: z.string(),
  project_id: z.string(),
  title: z.string(),
  completed_at: timestamp.nullable(),
});
export type TaskRecord = z.infer<typeof taskRecordSchema>;

export const entryRecordSchema = z.object({
  id: z.string(),
  version: z.number().int(),
  project_id: z.string(),
  project_name: z.string(),
  client_name: z.string(),
  color: z.string(),
  description: z.string(),
  started_at: timestamp,
  ended_at: timestamp,
  actual_seconds: seconds,
  billed_seconds: seconds,
  covered_seconds: seconds,
  rate: cents,
  treatment: entryTreatment,
  billable: z.boolean(),
  reviewed: z.boolean(),
  overlap: z.boolean(),
  invoice_id: z.string().nullable(),
});
export type EntryRecord = z.infer<typeof entryRecordSchema>;

export const milestoneRecordSchema = z.object({
  id: z.string(),
  project_id: z.string(),
  client_id: z.string(),
  title: z.string(),
  amount: cents,
  ready: z.boolean(),
  invoice_id: z.string().nullable(),
});
export type MilestoneRecord = z.infer<typeof milestoneRecordSchema>;

export const bucketRecordSchema = z.object({
  id: z.string(),
  project_id: z.string(),
  project_name: z.string(),
  client_name: z.string(),
  name: z.string(),
  purchased_seconds: seconds,
  /** Seconds of coverage left. */
  balance: seconds,
  price: cents,
  expires_at: timestamp.nullable(),
  activated_at: timestamp.nullable(),
  invoice_id: z.string().nullable(),
});
export type BucketRecord = z.infer<typeof bucketRecordSchema>;

export const periodRecordSchema = z.object({
  id: z.string(),
  project_name: z.string(),
  client_id: z.string(),
  starts_on: z.string(),
  ends_on: z.string(),
  fee: cents,
  invoice_id: z.string().nullable(),
});
export type PeriodRecord = z.infer<typeof periodRecordSchema>;

export const agreementRecordSchema = z.object({
  id: z.string(),
  project_name: z.string(),
  fee: cents,
  frequency: agreementFrequency,
  timezone: z.string(),
  next_dates: z.array(z.string()),
  next_terms: z.object({ effective_on: z.string(), fee: cents }).nullable(),
  end_date: z.string().nullable(),
  status: agreementStatus,
});
export type AgreementRecord = z.infer<typeof agreementRecordSchema>;

export const invoiceSummarySchema = z.object({
  id: z.string(),
  number: z.string().nullable(),
  revision: z.number().int(),
  client_id: z.string(),
  client_name: z.string(),
  issuance_state: issuanceState,
  /** Shown as it stands: "draft", "review" and "approved" among others. */
  approval_state: z.string(),
  collection_state: collectionState,
  due_at: timestamp.nullable(),
  created_at: timestamp,
  total: cents,
});
export type InvoiceSummary = z.infer<typeof invoiceSummarySchema>;

export const suggestionRecordSchema = z.object({
  id: z.string(),
  status: suggestionStatus,
  subject: z.string().nullable(),
  commit_ref: z.string(),
  reason: z.string(),
});
export type SuggestionRecord = z.infer<typeof suggestionRecordSchema>;

export const notificationRecordSchema = z.object({
  id: z.string(),
  /** "warning", or another kind shown plainly. */
  kind: z.string(),
  title: z.string(),
  detail: z.string(),
  /** An in-app path without its leading slash. */
  target: z.string(),
});
export type NotificationRecord = z.infer<typeof notificationRecordSchema>;

export const repositoryRecordSchema = z.object({
  id: z.string(),
  identity: z.string(),
  alias: z.string(),
  project_id: z.string().nullable(),
  task_id: z.string().nullable(),
  billable: z.boolean(),
  tracking_enabled: z.boolean(),
  branch_rules: z.array(branchRuleSchema),
  version: z.number().int(),
});
export type RepositoryRecord = z.infer<typeof repositoryRecordSchema>;
export const repositoriesReply = reply(z.array(repositoryRecordSchema), "linked repositories");

export const closeRecordSchema = z.object({
  starts_on: z.string(),
  ends_on: z.string(),
  step: z.number().int(),
  notes: z.string(),
});
export type CloseRecord = z.infer<typeof closeRecordSchema>;

export const paymentOperationRecordSchema = z.object({
  id: z.string(),
  state: paymentOperationState,
  error_code: z.string().nullable(),
});
export type PaymentOperationRecord = z.infer<typeof paymentOperationRecordSchema>;

export const snapshotSchema = z.object({
  /** "demo" for the demonstration workspace; anything else is a sandbox. */
  mode: z.string(),
  serverTime: timestamp,
  user: z.object({ name: z.string() }),
  workspace: workspaceSchema,
  account: accountSchema,
  timer: timerSchema.nullable(),
  metrics: metricsSchema,
  clients: z.array(clientRecordSchema),
  projects: z.array(projectRecordSchema),
  tasks: z.array(taskRecordSchema),
  entries: z.array(entryRecordSchema),
  milestones: z.array(milestoneRecordSchema),
  buckets: z.array(bucketRecordSchema),
  periods: z.array(periodRecordSchema),
  agreements: z.array(agreementRecordSchema),
  invoices: z.array(invoiceSummarySchema),
  suggestions: z.array(suggestionRecordSchema),
  notifications: z.array(notificationRecordSchema),
  repositories: z.array(repositoryRecordSchema),
  closes: z.array(closeRecordSchema),
  operations: z.array(paymentOperationRecordSchema),
});
export type WorkspaceSnapshot = z.infer<typeof snapshotSchema>;

export const snapshotReply = reply(snapshotSchema, "your workspace", {
  user: "your profile",
  workspace: "the workspace settings",
  account: "the payment account",
  timer: "the timer",
  metrics: "the report figures",
  clients: "clients",
  projects: "projects",
  tasks: "tasks",
  entries: "time entries",
  milestones: "milestones",
  buckets: "hour buckets",
  periods: "support periods",
  agreements: "recurring agreements",
  invoices: "invoices",
  suggestions: "activity suggestions",
  notifications: "notifications",
  repositories: "linked repositories",
  closes: "Friday Close progress",
  operations: "payment operations",
});
